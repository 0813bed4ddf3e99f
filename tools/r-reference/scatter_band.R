#!/usr/bin/env Rscript
# Reference values for the trend line and the confidence band of the fitted mean in the scatter
# figure. Writes tests/data/figures/trend_band_reference.json; each value names the R call.
# Run from the repository root: Rscript tools/r-reference/scatter_band.R
num <- function(v) paste0("[", paste(sprintf("%.17g", v), collapse = ", "), "]")
x <- c(1.2, 2.5, 3.1, 4.8, 5.0, 6.7, 7.3, 8.9)
y <- c(2.3, 2.9, 4.1, 4.4, 6.2, 6.0, 7.9, 8.1)
fit <- lm(y ~ x)
grid <- seq(min(x), max(x), length.out = 100)
p <- predict(fit, newdata = data.frame(x = grid), interval = "confidence", level = 0.95)
writeLines(c(
  '{"generator": "tools/r-reference/scatter_band.R",',
  sprintf('"x": %s,', num(x)), sprintf('"y": %s,', num(y)),
  '"grid_call": "seq(min(x), max(x), length.out = 100)",',
  sprintf('"grid": %s,', num(grid)),
  '"fit_call": "predict(lm(y ~ x), newdata = data.frame(x = grid), interval = \\"confidence\\", level = 0.95)",',
  sprintf('"fit": %s,', num(p[, "fit"])), sprintf('"lwr": %s,', num(p[, "lwr"])), sprintf('"upr": %s}', num(p[, "upr"]))),
  "tests/data/figures/trend_band_reference.json")
