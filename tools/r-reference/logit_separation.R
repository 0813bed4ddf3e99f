#!/usr/bin/env Rscript
# Reference values for logit fits near separation: a data set whose outcome a predictor almost
# separates (two rows on the wrong side of the threshold) still has estimates, which
# summary(glm(y ~ x + z, family = binomial)) gives; the separated set beside it (every value of x
# above 10 has outcome 1) is where glm warns that fitted probabilities of 0 or 1 occurred, and
# is written only as data. Output with the data: tests/data/stats/logit_separation_reference.json.
# Run from the repository root:  Rscript tools/r-reference/logit_separation.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))

x <- 1:20
z <- c(0.3, -1.2, 0.8, 1.5, -0.4, 0.1, -0.9, 2.1, -1.6, 0.5, 1.1, -0.2, 0.7, -1.3, 0.9, -0.6, 1.8, -0.8, 0.2, -1.1)
separated_y <- as.numeric(x > 10)
near_y <- separated_y
near_y[c(9, 12)] <- c(1, 0)  # one row on each side of the threshold

fit <- glm(near_y ~ x + z, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100))
s <- summary(fit)
cf <- coef(s)
lab <- c("Intercept", "x", "z")
named <- function(v) { v <- as.list(unname(v)); names(v) <- lab; v }
near <- list(call = "summary(glm(y ~ x + z, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100)))",
             y = near_y, coef = named(cf[, 1]), se = named(cf[, 2]), p = named(cf[, 4]),
             log_likelihood = as.numeric(logLik(fit)), converged = fit$converged)

out <- list(r_version = R.version.string, x = x, z = z, separated_y = separated_y, near = near)
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, na = "null", pretty = TRUE),
           "tests/data/stats/logit_separation_reference.json")
