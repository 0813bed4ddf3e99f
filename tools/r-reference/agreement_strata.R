#!/usr/bin/env Rscript
# Reference values for the rater-agreement numbers per stratum and the comparator forms of the
# two-category metrics: Fleiss' kappa (kappa, SE under H0, z, p, interval, expected agreement and
# the category marginals, Fleiss 1971 by formula, as irr::kappam.fleiss(detail = TRUE) gives them)
# and Kendall's W (W with the tie correction, chi-squared, df, p, as irr::kendall(correct = TRUE)
# gives them, and the mean pairwise Spearman rho) within each level of a grouping variable, and
# the Wilson intervals of positive and negative agreement against either rater
# (prop.test(x, n, correct = FALSE)$conf.int). The ratings are those of survival_agreement.R, read
# back from its output, with a grouping variable added here; the result goes with its data to
# tests/data/stats/agreement_strata_reference.json. Run from the repository root:
#   Rscript tools/r-reference/agreement_strata.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))
source("tools/r-reference/agreement_formulas.R")

src <- fromJSON("tests/data/stats/survival_agreement_reference.json", simplifyVector = TRUE)
r1 <- src$ratings$r1; r2 <- src$ratings$r2; r3 <- src$ratings$r3
cats <- src$ratings$categories
# Strata named with a dot, which the program's numbers keys write as "_".
site <- ifelse(seq_along(r1) %% 3 == 0, "north.1", "south")

ok <- complete.cases(r1, r2, r3)
fleiss_levels <- lapply(sort(unique(site)), function(s) {
  keep <- ok & site == s
  c(list(level = s), fleiss_formula(cbind(r1, r2, r3)[keep, ], cats))
})

k1 <- src$kendall$k1; k2 <- src$kendall$k2; k3 <- src$kendall$k3
half <- ifelse(seq_along(k1) <= 12, "early.a", "late")
kw <- function(m) {
  rho <- cor(m, method = "spearman")
  c(kendall_formula(m), list(mean_rho = mean(rho[upper.tri(rho)]), n = nrow(m)))
}
kok <- complete.cases(k1, k2, k3)
kendall_levels <- lapply(sort(unique(half)), function(s) {
  keep <- kok & half == s
  c(list(level = s), kw(cbind(k1, k2, k3)[keep, ]))
})

# Positive and negative agreement given one rater as the comparator: PPA | B positive = a / (a + b),
# NPA | B negative = d / (d + c), PPA | A positive = a / (a + c), NPA | A negative = d / (d + b),
# with a both positive, d both negative, b A negative and B positive, c A positive and B negative.
b1 <- src$binary$a_ratings; b2 <- src$binary$b_ratings
bt <- table(factor(b1, levels = c("no", "yes")), factor(b2, levels = c("no", "yes")))
d <- bt[1, 1]; b <- bt[1, 2]; c <- bt[2, 1]; a <- bt[2, 2]
wil <- function(x, n) as.numeric(prop.test(x, n, correct = FALSE)$conf.int)
comparator <- list(
  call = "prop.test(x, n, correct = FALSE)$conf.int",
  PPA_ref2 = a / (a + b), PPA_ref2_ci = wil(a, a + b), NPA_ref2 = d / (d + c), NPA_ref2_ci = wil(d, d + c),
  PPA_ref1 = a / (a + c), PPA_ref1_ci = wil(a, a + c), NPA_ref1 = d / (d + b), NPA_ref1_ci = wil(d, d + b))

out <- list(r_version = R.version.string,
            fleiss = list(call = "Fleiss (1971) kappa, SE under H0 and marginals by formula within each site",
                          site = site, categories = cats, levels = fleiss_levels),
            kendall = list(call = "W by formula with tie correction, cor(method = \"spearman\") within each half",
                           half = half, levels = kendall_levels),
            comparator = comparator)
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, na = "null", pretty = TRUE),
           "tests/data/stats/agreement_strata_reference.json")
