#!/usr/bin/env Rscript
# Reference values for the best predictor of the multiple regressions and the reference levels
# of predictors typed categorical over numbers, written to
# tests/data/stats/best_predictor_reference.json. Every entry names its R call.
#
# A categorical predictor enters with factor(), whose first level (the smallest number, the
# first text) is the reference. The test of a predictor as a whole is drop1(fit, test = "F") for
# a linear model and drop1(fit, test = "LRT") for a logistic one; a multinomial model is refitted
# without each predictor by nnet::multinom and compared by 2 (LL - LL without it). The program
# names the predictor of smallest p.
#
# carData::Mroz (tests/data/datasets/Mroz.csv, written by datasets.R): k5 (0-3) and k618 (0-8)
# are counts typed categorical; k5 = 3 (3 rows) and k618 = 6, 7 and 8 (one row each) hold one
# outcome only, so glm's estimates for those levels only grow with the iterations (not
# estimable); the likelihood-ratio tests of k5 and k618 as a whole stand.
# Run from the repository root:  Rscript tools/r-reference/best_predictor.R
# Needs r-base-core, r-cran-nnet and r-cran-jsonlite.
suppressPackageStartupMessages({ library(jsonlite); library(nnet) })

ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")))
named <- function(values, labels) { v <- as.list(unname(values)); names(v) <- labels; v }
# R's coefficient names to the program's: "factor(k5)1" -> "k5[T.1]", "wcyes" -> "wc[T.yes]".
relabel <- function(names, factors) {
  out <- names
  out[out == "(Intercept)"] <- "Intercept"
  for (f in factors) {
    hit <- startsWith(out, paste0("factor(", f, ")"))
    out[hit] <- paste0(f, "[T.", substring(out[hit], nchar(f) + 9), "]")
    hit <- startsWith(out, f) & !grepl("[", out, fixed = TRUE) & out != f
    out[hit] <- paste0(f, "[T.", substring(out[hit], nchar(f) + 1), "]")
  }
  out
}
tests_of <- function(tab, stat_col, p_col) {
  rows <- rownames(tab)[-1]
  list(names = sub("^factor\\((.*)\\)$", "\\1", rows), statistic = unname(tab[-1, stat_col]),
       df = unname(tab[-1, "Df"]), p = unname(tab[-1, p_col]))
}

# Logistic: Mroz.
mroz <- ds("Mroz")
mroz$lfp <- factor(mroz$lfp)  # "no" 0, "yes" 1, as the program codes the two values in sorted order
fml <- lfp ~ factor(k5) + factor(k618) + age + wc + hc + lwg + inc
g <- glm(fml, family = binomial, data = mroz, control = glm.control(epsilon = 1e-14, maxit = 200))
cf <- coef(summary(g))
d1 <- drop1(g, test = "LRT")
estimable <- !grepl("^factor\\(k5\\)3$|^factor\\(k618\\)[678]$", rownames(cf))
logistic <- list(
  data = "Mroz", outcome = "lfp", predictors = I(c("k5", "k618", "age", "wc", "hc", "lwg", "inc")),
  categorical = I(c(TRUE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE)),
  call = "glm(lfp ~ factor(k5) + factor(k618) + age + wc + hc + lwg + inc, binomial, epsilon = 1e-14); drop1(fit, test = 'LRT')",
  n = nrow(mroz), log_likelihood = as.numeric(logLik(g)),
  coef = named(cf[estimable, 1], relabel(rownames(cf)[estimable], c("k5", "k618", "wc", "hc"))),
  p = named(cf[estimable, 4], relabel(rownames(cf)[estimable], c("k5", "k618", "wc", "hc"))),
  not_estimable = I(relabel(rownames(cf)[!estimable], c("k5", "k618"))),
  tests = tests_of(d1, "LRT", "Pr(>Chi)"), best = "k5")
stopifnot(names(which.min(d1[-1, "Pr(>Chi)"])) == "factor(k5)")

# Linear: mtcars with cyl (4, 6, 8) and gear (3, 4, 5) typed categorical.
mt <- ds("mtcars")
l <- lm(mpg ~ factor(cyl) + wt + factor(gear), data = mt)
lc <- coef(summary(l))
ld <- drop1(l, test = "F")
lt <- tests_of(ld, "F value", "Pr(>F)")
# A predictor of one coefficient is tested by its own t test (t^2 = F, the same p).
lt$t <- named(lc["wt", 3], "wt")
linear <- list(
  data = "mtcars", outcome = "mpg", predictors = I(c("cyl", "wt", "gear")), categorical = I(c(TRUE, FALSE, TRUE)),
  call = "lm(mpg ~ factor(cyl) + wt + factor(gear), mtcars); drop1(fit, test = 'F')",
  coef = named(lc[, 1], relabel(rownames(lc), c("cyl", "gear"))), p = named(lc[, 4], relabel(rownames(lc), c("cyl", "gear"))),
  df_resid = l$df.residual, tests = lt, best = lt$names[which.min(lt$p)])

# Multinomial: mtcars' gear on wt and am (0/1 typed categorical).
# gear = 5 has am = 1 only, so the fit approaches a limit that BFGS stops short of (by some 1e-6 in
# the log-likelihood, where the program's Newton steps go further).
mfit <- function(f) multinom(f, data = mt, trace = FALSE, reltol = 1e-14, abstol = 1e-300, maxit = 100000)
full <- mfit(factor(gear) ~ wt + factor(am))
ll <- function(m) as.numeric(logLik(m))
drops <- list(wt = mfit(factor(gear) ~ factor(am)), am = mfit(factor(gear) ~ wt))
mstat <- sapply(drops, function(m) 2 * (ll(full) - ll(m)))
multinomial <- list(
  data = "mtcars", outcome = "gear", predictors = I(c("wt", "am")), categorical = I(c(FALSE, TRUE)),
  call = "nnet::multinom(factor(gear) ~ wt + factor(am)) against the fits without wt and without am; 2 (LL - LL0) on 2 df",
  log_likelihood = ll(full),
  tests = list(names = names(mstat), statistic = unname(mstat), df = c(2, 2),
               p = unname(pchisq(mstat, 2, lower.tail = FALSE))))

out <- list(r_version = R.version.string, logistic = logistic, linear = linear, multinomial = multinomial)
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, pretty = TRUE), "tests/data/stats/best_predictor_reference.json")
