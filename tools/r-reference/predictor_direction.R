#!/usr/bin/env Rscript
# Reference values for the direction of the predictor search's odds ratios: 40 rows of a binary
# outcome "no"/"yes" whose first row is "yes", and two candidates that lower the odds of "yes".
# The odds ratio per standard deviation (scale(), divisor n - 1) of the odds of "yes", the last class in
# sorted order, is exp(coef) of glm(y == "yes" ~ s, binomial), its interval confint.default's;
# the test is wilcox.test. Output with the data: tests/data/stats/predictor_direction_reference.json.
# Run from the repository root:  Rscript tools/r-reference/predictor_direction.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))

set.seed(20261217)
n <- 40
a <- rnorm(n)
b <- rnorm(n)
y <- ifelse(runif(n) < 1 / (1 + exp(-(-1.1 * a - 0.9 * b))), "yes", "no")
y[1] <- "yes"  # the first class met in the rows is not the last in sorted order
stopifnot(y[1] == "yes", sort(unique(y))[2] == "yes")

stdz <- function(v) as.numeric(scale(v))  # the sample standard deviation, divisor n - 1
odds <- function(v) {
  s <- stdz(v)
  g <- glm(as.integer(y == "yes") ~ s, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100))
  ci <- confint.default(g)["s", ]
  list(or = exp(coef(g)[["s"]]), lower = exp(ci[[1]]), upper = exp(ci[[2]]),
       p = wilcox.test(v[y == "yes"], v[y == "no"])$p.value)
}

out <- list(r_version = R.version.string,
            call = "glm(y == 'yes' ~ s, binomial) with s = scale(candidate); confint.default; wilcox.test",
            y = y, a = a, b = b, odds = list(a = odds(a), b = odds(b)))
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE), "tests/data/stats/predictor_direction_reference.json")
