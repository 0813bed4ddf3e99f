#!/usr/bin/env Rscript
# Reference values for the paired t test's mean difference, its interval and df, and the sign of
# Cohen's d: t.test(Y1, Y2, paired = TRUE) on MASS::immer (barley yields of 1931 and 1932 at 30
# location-variety pairs), and d = mean(Y1 - Y2) / sd(Y1 - Y2), the difference the test
# estimates. Output with the data: tests/data/stats/paired_immer_reference.json.
# Run from the repository root:  Rscript tools/r-reference/paired_immer.R
# Needs r-base-core, r-cran-mass and r-cran-jsonlite.
suppressPackageStartupMessages({
  library(MASS)
  library(jsonlite)
})

r <- t.test(immer$Y1, immer$Y2, paired = TRUE, conf.level = 0.95)
d <- immer$Y1 - immer$Y2
out <- list(
  generated_by = "tools/r-reference/paired_immer.R",
  r_version = R.version.string,
  call = "t.test(immer$Y1, immer$Y2, paired = TRUE, conf.level = 0.95); d = mean(Y1 - Y2) / sd(Y1 - Y2)",
  Y1 = immer$Y1, Y2 = immer$Y2,
  statistic = unname(r$statistic), df = unname(r$parameter), p = r$p.value,
  mean_difference = unname(r$estimate), ci_lower = r$conf.int[1], ci_upper = r$conf.int[2],
  cohens_d = mean(d) / sd(d))
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA), "tests/data/stats/paired_immer_reference.json")
