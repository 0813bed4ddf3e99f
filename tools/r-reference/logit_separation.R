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

# ---- the separation verdicts ----
# Each case is data with R's verdict: whether glm (or nnet::multinom) on it warns that fitted
# probabilities numerically 0 or 1 occurred (withCallingHandlers catches the warning), the
# predictors that separate, and for the coefficients that keep an estimate the limit the fit
# tends to: the fit on the rows the separation leaves unexplained (the rows on the separating
# plane, or the levels and classes not separated), whose estimates the separated rows no longer
# change once their fitted probabilities are 0 or 1.
glm_warns <- function(expr) {
  warned <- FALSE
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("fitted probabilities numerically 0 or 1", conditionMessage(w))) warned <<- TRUE
    invokeRestart("muffleWarning")
  })
  warned
}
coef_list <- function(fit, lab) { v <- as.list(unname(coef(fit))); names(v) <- lab; v }
ctl <- glm.control(epsilon = 1e-14, maxit = 100)

set.seed(20261217)
# x1 + x2 splits the outcome: 1 above 10, 0 below; six rows on the line x1 + x2 = 10 with both
# outcomes, each point of the line once with each (so the rows on it are fitted at 0.5 and the
# log-likelihood tends to 6 ln 0.5); neither predictor alone splits it (small x1 with large x2 gives 1, large x1 with
# small x2 gives 0, and the other way round).
off <- data.frame(x1 = c(1, 2, 0, 3, 1, 9, 10, 8, 11, 12, 5, 6, 7, 4, 2, 0, 1, 3, 9, 8, 7, 10, 11, 12, 6, 5, 4, 3),
                  x2 = c(11, 12, 13, 9, 10, 0, 2, 1, 3, 4, 7, 6, 5, 5, 3, 4, 2, 1, 0, 1, 0, 1, 0, 0, 6, 8, 9, 10))
stopifnot(all(off$x1 + off$x2 != 10))
line <- data.frame(x1 = c(2, 2, 5, 5, 8, 8), x2 = c(8, 8, 5, 5, 2, 2), y = c(1, 0, 1, 0, 1, 0))
off$y <- as.numeric(off$x1 + off$x2 > 10)
sum_two <- rbind(off, line)
sum_two_call <- "glm(y ~ x1 + x2, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100))"
sum_two_fit <- NULL
sum_two_warns <- glm_warns(sum_two_fit <- glm(y ~ x1 + x2, family = binomial, data = sum_two, control = ctl))
# Neither predictor alone separates: each glm alone gives no warning.
alone_warns <- c(glm_warns(glm(y ~ x1, family = binomial, data = sum_two, control = ctl)),
                 glm_warns(glm(y ~ x2, family = binomial, data = sum_two, control = ctl)))

# One predictor splits the outcome at x = 9, where four rows lie with both outcomes; z keeps its
# estimate, the limit being the fit of y ~ z on the rows at x = 9.
quasi <- data.frame(x = c(1:8, 9, 9, 9, 9, 9, 9, 10:17),
                    z = round(rnorm(22), 2),
                    y = c(rep(0, 8), 0, 1, 0, 1, 1, 0, rep(1, 8)))
quasi$z[9:14] <- c(0.5, 0.2, -0.4, 0.9, -0.3, 0.1)
quasi_warns <- glm_warns(glm(y ~ x + z, family = binomial, data = quasi, control = ctl))
quasi_limit <- glm(y ~ z, family = binomial, data = quasi[quasi$x == 9, ], control = ctl)

# A level of a factor whose rows all have outcome 1 (every "c"); the reference is the first level.
lev <- data.frame(g = c("c", "c", "c", "c", "b", "b", "b", "b", "a", "a", "a", "a", "c", "b", "a", "a"),
                  x = c(0.5, 1.9, 0.7, 2.4, 1.1, 0.2, 1.6, 2.8, 0.9, 1.3, 0.4, 2.2, 1.7, 0.8, 2.6, 0.3),
                  y = c(1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0))
lev$g <- factor(lev$g)
level_warns <- glm_warns(glm(y ~ g + x, family = binomial, data = lev, control = ctl))
level_limit <- glm(y ~ g + x, family = binomial, data = droplevels(lev[lev$g != "c", ]), control = ctl)

# The near set above: no warning.
near_warns <- glm_warns(glm(near_y ~ x + z, family = binomial, control = ctl))
sep_warns <- glm_warns(glm(separated_y ~ x + z, family = binomial, control = ctl))

# Multinomial: class c lies above every a and b, which overlap; the b block keeps its estimate,
# the limit being the logit of b against a on their rows.
suppressPackageStartupMessages(library(nnet))
mx <- c(1:12, 13:18)
mcls <- factor(c("a", "b", "a", "a", "b", "a", "b", "b", "a", "b", "a", "b", rep("c", 6)))
# multinom gives no warning of its own; glm of c against the other classes does.
mn_warns <- glm_warns(glm(as.numeric(mcls == "c") ~ mx, family = binomial, control = ctl))
ab <- mcls != "c"
mn_limit <- glm(as.numeric(mcls[ab] == "b") ~ mx[ab], family = binomial, control = ctl)
# Class c split from a alone, with b between them (the earlier data): multinom converges, no
# coefficient runs off.
between_x <- 1:18
between_cls <- factor(c("a", "a", "a", "a", "a", "a", "b", "a", "b", "b", "b", "c", "b", "c", "c", "b", "c", "c"))
between_fit <- multinom(between_cls ~ between_x, trace = FALSE, maxit = 10000, reltol = 1e-16)
between_coef <- coef(between_fit)

cases <- list(
  sum_two = list(call = sum_two_call, x1 = sum_two$x1, x2 = sum_two$x2, y = sum_two$y, glm_warns = sum_two_warns,
                 alone_warns = alone_warns, log_likelihood = as.numeric(logLik(sum_two_fit)),
                 separated_by = c("x1", "x2")),
  quasi = list(call = "glm(y ~ x + z, family = binomial); limit: glm(y ~ z, family = binomial, subset = x == 9)",
               x = quasi$x, z = quasi$z, y = quasi$y, glm_warns = quasi_warns, separated_by = "x",
               limit = coef_list(quasi_limit, c("Intercept_on_line", "z"))),
  level = list(call = "glm(y ~ g + x, family = binomial), g against a; limit: the same on the rows g != \"c\"",
               g = as.character(lev$g), x = lev$x, y = lev$y, glm_warns = level_warns, separated_by = "g",
               limit = coef_list(level_limit, c("Intercept", "g[T.b]", "x"))),
  one_predictor = list(call = "glm(separated_y ~ x + z, family = binomial)", glm_warns = sep_warns,
                       separated_by = "x"),
  near = list(call = "glm(near_y ~ x + z, family = binomial)", glm_warns = near_warns),
  multinomial = list(call = "glm(cls == \"c\" ~ x, family = binomial); limit: glm(b ~ x) on the rows a and b",
                     x = mx, cls = as.character(mcls), glm_warns = mn_warns, separated_by = "x",
                     limit_b = coef_list(mn_limit, c("Intercept", "x"))),
  between = list(call = "multinom(cls ~ x, maxit = 10000, reltol = 1e-16)", x = between_x,
                 cls = as.character(between_cls),
                 coef = list(b = list(Intercept = between_coef["b", 1], x = between_coef["b", 2]),
                             c = list(Intercept = between_coef["c", 1], x = between_coef["c", 2]))))

out$cases <- cases
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, na = "null", pretty = TRUE),
           "tests/data/stats/logit_separation_reference.json")
