#!/usr/bin/env Rscript
# Reference values for the predictor search's odds ratio per standard deviation on its small
# fixture (tests/data/stats/predictor_search_small.csv, written by predictor_kit.R): the
# candidate standardised by scale() (the sample standard deviation, divisor n - 1), exp(coef) of
# glm(y == 1 ~ s, binomial) and the interval of confint.default, written to
# tests/data/stats/predictor_odds_reference.json.
# Run from the repository root:  Rscript tools/r-reference/predictor_odds.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))

d <- read.csv("tests/data/stats/predictor_search_small.csv")
odds <- function(v, cls) {
  ok <- !is.na(v)
  s <- as.numeric(scale(v[ok]))
  g <- glm(as.integer(cls[ok] == 1) ~ s, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100))
  ci <- confint.default(g)["s", ]
  list(or = exp(coef(g)[["s"]]), lower = exp(ci[[1]]), upper = exp(ci[[2]]))
}
out <- list(r_version = R.version.string,
            call = "glm(y == 1 ~ scale(candidate), binomial); confint.default",
            x1 = odds(d$x1, d$y), x2 = odds(d$x2, d$y))
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, pretty = TRUE), "tests/data/stats/predictor_odds_reference.json")
