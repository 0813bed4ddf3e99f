#!/usr/bin/env Rscript
# Reference values of the model figures (src/figures/plot_designer_model_scatter.*,
# plot_designer_models.*): the fitted lines, adjusted means, coefficients and predicted
# probabilities that the figures draw, refitted here with lm, glm and nnet::multinom on mtcars.
# Writes tests/data/stats/model_figures_reference.json; every entry names its R call.
# Run from the repository root:  Rscript tools/r-reference/model_figures.R
# Needs r-base-core, r-cran-jsonlite and r-cran-nnet.
suppressPackageStartupMessages({ library(jsonlite); library(nnet) })

mt <- read.csv("tests/data/datasets/mtcars.csv")
# Factor levels in sorted order, as the figures order them.
mt$cyl_f <- factor(mt$cyl, levels = sort(unique(mt$cyl)))
out <- list(generator = "tools/r-reference/model_figures.R")

# ---- group scatter: mpg ~ C(cyl) + wt, one line per cylinder group over its own wt range ----
gfit <- lm(mpg ~ cyl_f + wt, data = mt)
lines <- list()
for (g in levels(mt$cyl_f)) {
  w <- mt$wt[mt$cyl_f == g]
  grid <- seq(min(w), max(w), length.out = 100)
  lines[[g]] <- list(x = grid, y = unname(predict(gfit, newdata = data.frame(cyl_f = factor(g, levels = levels(mt$cyl_f)), wt = grid))))
}
out$group_scatter <- list(
  call = "predict(lm(mpg ~ factor(cyl) + wt, mtcars), data.frame(cyl = g, wt = seq(min(wt[cyl == g]), max(wt[cyl == g]), length.out = 100)))",
  lines = lines)

# ---- ANCOVA adjusted means at the covariate mean and the 80-point interaction grid ----
wbar <- mean(mt$wt)
adj <- predict(gfit, newdata = data.frame(cyl_f = factor(levels(mt$cyl_f), levels = levels(mt$cyl_f)), wt = wbar),
               interval = "confidence", level = 0.95)
grid80 <- seq(min(mt$wt), max(mt$wt), length.out = 80)
inter <- list()
for (g in levels(mt$cyl_f))
  inter[[g]] <- unname(predict(gfit, newdata = data.frame(cyl_f = factor(g, levels = levels(mt$cyl_f)), wt = grid80)))
out$ancova <- list(
  call = "predict(lm(mpg ~ factor(cyl) + wt, mtcars), data.frame(cyl = levels, wt = mean(wt)), interval = 'confidence', level = 0.95)",
  groups = levels(mt$cyl_f), cov_mean = wbar, fit = unname(adj[, "fit"]), lwr = unname(adj[, "lwr"]),
  upr = unname(adj[, "upr"]),
  grid_call = "predict(lm(mpg ~ factor(cyl) + wt, mtcars), data.frame(cyl = g, wt = seq(min(wt), max(wt), length.out = 80)))",
  grid = grid80, lines = inter)

# ---- multiple linear regression: mpg ~ wt + hp + C(cyl), cyl as text ----
mfit <- lm(mpg ~ wt + hp + cyl_f, data = mt)
ci <- confint(mfit, level = 0.95)
lab <- c("Intercept", "wt", "hp", "cyl[T.6]", "cyl[T.8]")
cyl_mode <- names(which.max(table(mt$cyl_f)))
wgrid <- seq(min(mt$wt), max(mt$wt), length.out = 100)
wt_line <- predict(mfit, newdata = data.frame(wt = wgrid, hp = mean(mt$hp), cyl_f = factor(cyl_mode, levels = levels(mt$cyl_f))))
cyl_pred <- predict(mfit, newdata = data.frame(wt = mean(mt$wt), hp = mean(mt$hp), cyl_f = factor(levels(mt$cyl_f), levels = levels(mt$cyl_f))))
out$mlr <- list(
  call = "lm(mpg ~ wt + hp + factor(cyl), mtcars); confint(level = 0.95); summary()$coefficients[, 4]; fitted(); summary()$r.squared",
  labels = lab, coef = unname(coef(mfit)), low = unname(ci[, 1]), high = unname(ci[, 2]),
  p = unname(summary(mfit)$coefficients[, 4]), fitted = unname(fitted(mfit)), r2 = summary(mfit)$r.squared,
  wt_line_call = "predict(fit, data.frame(wt = seq(min(wt), max(wt), length.out = 100), hp = mean(hp), cyl = '8'))",
  wt_grid = wgrid, wt_line = unname(wt_line),
  cyl_call = "predict(fit, data.frame(wt = mean(wt), hp = mean(hp), cyl = c('4', '6', '8')))",
  cyl_pred = unname(cyl_pred))

# The same model with cyl typed categorical over its numbers: the smallest code, 4, is the reference.
tfit <- lm(mpg ~ wt + hp + cyl_f, data = mt)
tci <- confint(tfit, level = 0.95)
out$mlr_typed <- list(
  call = "lm(mpg ~ wt + hp + factor(cyl), mtcars); confint(level = 0.95)",
  labels = c("Intercept", "wt", "hp", "cyl[T.6]", "cyl[T.8]"), coef = unname(coef(tfit)), low = unname(tci[, 1]),
  high = unname(tci[, 2]))

# ---- logistic regression: am ~ wt + hp ----
lfit <- glm(am ~ wt + hp, family = binomial, data = mt, control = glm.control(epsilon = 1e-12, maxit = 100))
lci <- confint.default(lfit, level = 0.95)
prob <- unname(fitted(lfit))
pos <- prob[mt$am == 1]; neg <- prob[mt$am == 0]
auc <- mean(outer(pos, neg, ">") + 0.5 * outer(pos, neg, "=="))
lgrid <- seq(min(mt$wt), max(mt$wt), length.out = 100)
lline <- predict(lfit, newdata = data.frame(wt = lgrid, hp = mean(mt$hp)), type = "response")
out$logreg <- list(
  call = "glm(am ~ wt + hp, binomial, mtcars); confint.default(level = 0.95); summary()$coefficients[, 4]; fitted()",
  labels = c("Intercept", "wt", "hp"), coef = unname(coef(lfit)), low = unname(lci[, 1]), high = unname(lci[, 2]),
  p = unname(summary(lfit)$coefficients[, 4]), prob = prob,
  auc_call = "mean(outer(p[am == 1], p[am == 0], '>') + 0.5 * outer(p[am == 1], p[am == 0], '=='))", auc = auc,
  wt_line_call = "predict(fit, data.frame(wt = seq(min(wt), max(wt), length.out = 100), hp = mean(hp)), type = 'response')",
  wt_grid = lgrid, wt_line = unname(lline))

# ---- multinomial regression: gear ~ mpg + hp, reference class 3 ----
mt$gear_f <- factor(mt$gear, levels = sort(unique(mt$gear)))
nfit <- multinom(gear_f ~ mpg + hp, data = mt, trace = FALSE, maxit = 1000, reltol = 1e-14)
# multinom's BFGS stops about 1e-5 short of the maximum (a higher likelihood lies beyond it), so
# its estimates are polished by Newton steps on the same baseline-category log-likelihood.
newton_multinom <- function(X, y, B) {
  K <- ncol(B)
  for (it in 1:50) {
    eta <- cbind(0, X %*% B); P <- exp(eta - apply(eta, 1, max)); P <- P / rowSums(P)
    Y <- outer(as.integer(y), seq_len(K + 1), "==") * 1
    g <- as.vector(crossprod(X, (Y - P)[, -1]))
    H <- matrix(0, K * ncol(X), K * ncol(X))
    for (a in 1:K) for (b in 1:K) {
      w <- P[, a + 1] * ((a == b) - P[, b + 1])
      H[(a - 1) * ncol(X) + 1:ncol(X), (b - 1) * ncol(X) + 1:ncol(X)] <- crossprod(X, w * X)
    }
    step <- solve(H, g); B <- B + matrix(step, ncol(X), K)
    if (max(abs(step)) < 1e-13) break
  }
  B
}
Xn <- cbind(1, mt$mpg, mt$hp)
nB <- newton_multinom(Xn, mt$gear_f, t(coef(nfit)))
nprob <- function(Xm) { eta <- cbind(0, Xm %*% nB); P <- exp(eta); P / rowSums(P) }
np <- nprob(Xn)
ngrid <- seq(min(mt$mpg), max(mt$mpg), length.out = 100)
nline <- nprob(cbind(1, ngrid, mean(mt$hp)))
out$mnreg <- list(
  call = "nnet::multinom(factor(gear) ~ mpg + hp, mtcars, maxit = 1000, reltol = 1e-14), polished by newton_multinom; coefficients; colMeans of the fitted probabilities",
  classes = levels(mt$gear_f), labels = c("Intercept", "mpg", "hp"),
  coef = unname(t(nB)), mean_prob = unname(colMeans(np)),
  mpg_line_call = "the polished model's probabilities at mpg = seq(min(mpg), max(mpg), length.out = 100), hp = mean(hp)",
  mpg_grid = ngrid, mpg_line = unname(nline))

writeLines(toJSON(out, auto_unbox = TRUE, digits = I(17), pretty = TRUE), "tests/data/stats/model_figures_reference.json")
