# Reference values of the p-value adjustment (tests/data/stats/p_adjust_reference.json).
# Run from the repository root: Rscript tools/r-reference/p_adjust.R
suppressMessages(library(jsonlite))
Sys.setlocale("LC_COLLATE", "C")

# The usable entries (not NA, within [0, 1]) form the family; the others come back as NA.
usable <- function(p) !is.na(p) & p >= 0 & p <= 1
placed <- function(p, f) {
  out <- rep(NA_real_, length(p))
  ok <- usable(p)
  if (any(ok)) out[ok] <- f(p[ok])
  out
}
# 1 - (1 - p)^n without the cancellation of the plain power for small p.
sidak <- function(p, n = length(p)) -expm1(n * log1p(-p))

set.seed(20261216)
cases <- list(
  three = c(0.01, 0.04, 0.03),
  ties = c(0.01, 0.04, 0.03, 0.04, 0.2, 0.01, NA, 0.5, 0.04),
  small = c(3e-10, 1e-12, 0.002, 0.8, 1, 0),
  unusable = c(0.02, -0.1, 1.5, NA, 0.03, 0.001, NaN),
  single = 0.05,
  random = round(runif(20)^3, 8)
)
out <- list(
  note = "usable entries are the non-NA values within [0, 1]; the others are NA and leave the family size",
  calls = list(
    bonferroni = "p.adjust(p[ok], 'bonferroni')",
    holm = "p.adjust(p[ok], 'holm')",
    fdr_bh = "p.adjust(p[ok], 'BH')",
    sidak = "-expm1(sum(ok) * log1p(-p[ok])), i.e. 1 - (1 - p)^m",
    bonferroni_n10 = "p.adjust(p[ok], 'bonferroni', n = 10)",
    holm_n10 = "p.adjust(p[ok], 'holm', n = 10)",
    fdr_bh_n10 = "p.adjust(p[ok], 'BH', n = 10)",
    sidak_n10 = "-expm1(10 * log1p(-p[ok]))"),
  cases = lapply(names(cases), function(name) {
    p <- cases[[name]]
    list(name = name, p = p,
         bonferroni = placed(p, function(q) p.adjust(q, "bonferroni")),
         holm = placed(p, function(q) p.adjust(q, "holm")),
         fdr_bh = placed(p, function(q) p.adjust(q, "BH")),
         sidak = placed(p, sidak),
         bonferroni_n10 = placed(p, function(q) p.adjust(q, "bonferroni", n = max(10, length(q)))),
         holm_n10 = placed(p, function(q) p.adjust(q, "holm", n = max(10, length(q)))),
         fdr_bh_n10 = placed(p, function(q) p.adjust(q, "BH", n = max(10, length(q)))),
         sidak_n10 = placed(p, function(q) sidak(q, max(10, length(q)))))
  }))
path <- "tests/data/stats/p_adjust_reference.json"
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, na = "null", pretty = TRUE), path)
cat("wrote", path, "\n")
