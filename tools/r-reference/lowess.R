#!/usr/bin/env Rscript
# Reference values for the LOWESS smoother of the residual figure.
# Writes tests/data/figures/lowess_reference.json; each case names the R call that produced it.
# Run from the repository root: Rscript tools/r-reference/lowess.R
num <- function(v) paste0("[", paste(sprintf("%.17g", v), collapse = ", "), "]")

cases <- list()
add <- function(name, x, y, f, iter = 3) {
  call <- sprintf("lowess(x, y, f = %s, iter = %d)", format(f), iter)
  r <- lowess(x, y, f = f, iter = iter)
  cases[[length(cases) + 1]] <<- sprintf(
    '  {"name": "%s", "r_call": "%s", "frac": %.17g, "iter": %d,\n   "x": %s,\n   "y": %s,\n   "fit_x": %s,\n   "fit_y": %s}',
    name, call, f, iter, num(x), num(y), num(r$x), num(r$y))
}

x <- 1:10
add("sine_1_to_10", x, sin(x), 0.6)

set.seed(1)
x <- round(runif(40, 0, 10), 1)            # rounded, so there are ties in x
y <- 2 + 0.5 * x + rnorm(40)
y[c(5, 17)] <- y[c(5, 17)] + 8              # two outliers for the robustness passes
add("noisy_line_with_ties_and_outliers", x, y, 0.6)
add("same_data_default_frac", x, y, 2/3)
add("same_data_no_robustness", x, y, 0.6, iter = 0)

set.seed(2)
x <- sort(rnorm(25))
y <- x^2 + rnorm(25, sd = 0.3)
add("parabola_small_frac", x, y, 0.3)

x <- c(3, 1, 2, 5, 4)
y <- c(1, 4, 2, 8, 5)
add("five_unsorted_points", x, y, 0.6)

x <- c(1, 1, 1, 2, 2, 3, 3, 3, 4, 5, 5, 6)
y <- c(2, 3, 1, 4, 4, 6, 5, 7, 8, 9, 11, 12)
add("heavy_ties", x, y, 0.6)

set.seed(3)
x <- sort(runif(300, 0, 10))               # dense: many points lie within delta = 0.01 * range
y <- sin(x) + rnorm(300, sd = 0.2)
add("dense_points_interpolated_within_delta", x, y, 0.6)

dir.create("tests/data/figures", recursive = TRUE, showWarnings = FALSE)
writeLines(c(sprintf('{"generator": "tools/r-reference/lowess.R", "r_version": "%s",', R.version.string),
             '"cases": [', paste(unlist(cases), collapse = ",\n"), ']}'),
           "tests/data/figures/lowess_reference.json")
