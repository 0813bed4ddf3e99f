#!/usr/bin/env Rscript
# Reference values for the family-wise correction of p-values: R's p.adjust for "bonferroni",
# "holm", "hochberg", "hommel", "BH" and "BY", and Sidak and Holm-Sidak by hand (R has neither):
#   sidak:      -expm1(m * log1p(-p))
#   holm_sidak: the step-down over the ascending p, -expm1((m - i + 1) * log1p(-p(i))), made
#               monotone with cummax and put back in input order.
# Written to tests/data/stats/multiplicity_reference.json.
# Run from the repository root:  Rscript tools/r-reference/multiplicity.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))

# m is the family size: the number of p-values, or R's n argument when a larger family is given.
sidak <- function(p, m = length(p)) pmin(1, -expm1(m * log1p(-p)))
holm_sidak <- function(p, m = length(p)) {
  o <- order(p); ro <- order(o)
  pmin(1, cummax(-expm1((m - seq_along(p) + 1) * log1p(-p[o]))))[ro]
}

adjust_all <- function(p, n = length(p)) list(
  bonferroni = p.adjust(p, "bonferroni", n = n),
  holm = p.adjust(p, "holm", n = n),
  sidak = sidak(p, n),
  holm_sidak = holm_sidak(p, n),
  hochberg = p.adjust(p, "hochberg", n = n),
  hommel = p.adjust(p, "hommel", n = n),
  fdr_bh = p.adjust(p, "BH", n = n),
  fdr_by = p.adjust(p, "BY", n = n))

calls <- list(
  bonferroni = "p.adjust(p, \"bonferroni\")", holm = "p.adjust(p, \"holm\")",
  sidak = "pmin(1, -expm1(m * log1p(-p)))",
  holm_sidak = "pmin(1, cummax(-expm1((m - i + 1) * log1p(-p[o]))))[order(o)], o = order(p)",
  hochberg = "p.adjust(p, \"hochberg\")", hommel = "p.adjust(p, \"hommel\")",
  fdr_bh = "p.adjust(p, \"BH\")", fdr_by = "p.adjust(p, \"BY\")")

# A case holds its p-values, the family size and each method's adjusted values; `every` > 1 keeps only the values
# at the 0-based positions 0, every, 2 * every, ... (the inputs are always kept whole).
family <- function(name, p, every = 1, n = length(p)) {
  adj <- adjust_all(p, n)
  keep <- seq(1, length(p), by = every)
  list(name = name, p = p, family_size = n, positions = keep - 1,
       adjusted = lapply(adj, function(a) a[keep]),
       rejected_at_005 = lapply(adj, function(a) sum(a <= 0.05)))
}

set.seed(20261216)
# Inputs rounded to 12 significant digits, so that the text in the file reads back as the
# double R used.
uniform <- function(n) signif(runif(n), 12)
# Half uniform, a quarter spread over 1e-15 .. 1e-1, a quarter on a grid of 0.01 (many ties).
mixed <- function(n) {
  q <- n %/% 4
  signif(sample(c(runif(n - 2 * q), 10^(-runif(q, 1, 15)), round(runif(q), 2))), 12)
}

out <- list(generated_by = "tools/r-reference/multiplicity.R", r_version = R.version.string,
            calls = calls,
            cases = list(
              family("three", c(0.01, 0.04, 0.03)),
              family("ties", c(0.02, 0.02, 0.04, 0.5, 0.5, 0.01, 0.04)),
              family("one", c(0.05)),
              family("zero_and_one", c(0, 1, 0.5, 0, 1)),
              family("tiny", c(1e-20, 1e-300, 0.01)),
              family("tiny_three", c(1e-20, 0.5, 0.7)),
              family("three_of_ten", c(0.01, 0.04, 0.03), n = 10),
              family("ties_of_twenty", c(0.02, 0.02, 0.04, 0.5, 0.5, 0.01, 0.04), n = 20),
              family("uniform_50", uniform(50)),
              family("mixed_50", mixed(50)),
              family("uniform_1000", uniform(1000)),
              family("mixed_1000", mixed(1000)),
              family("uniform_10000", uniform(10000), every = 10),
              family("mixed_10000", mixed(10000), every = 10)))

writeLines(toJSON(out, digits = NA, auto_unbox = FALSE, pretty = FALSE, na = "null"),
           "tests/data/stats/multiplicity_reference.json")
