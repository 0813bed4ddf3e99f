# Reference values of the predictor search's kit and of the search's own tests.
# Rscript tools/r-reference/predictor_kit.R  (from the repository root)
# Writes tests/data/stats/predictor_kit_reference.json and tests/data/stats/predictor_search_small.csv.
suppressMessages({ library(glmnet); library(pROC); library(jsonlite) })

set.seed(20261216)
n <- 80; p <- 4
X <- matrix(rnorm(n * p), n, p)
X[, 3] <- X[, 3] * 2 + 0.5 * X[, 1]
yraw <- 1.5 * X[, 1] - 0.8 * X[, 2] + 0.3 * X[, 3] + rnorm(n)
# glmnet rescales a gaussian response to unit variance (divisor n); a unit-variance y makes its
# elastic-net solution that of the unscaled objective.
y <- (yraw - mean(yraw)) / sqrt(mean((yraw - mean(yraw))^2))
eta <- 0.9 * X[, 1] - 0.7 * X[, 2] + 0.2
yb <- as.integer(runif(n) < 1 / (1 + exp(-eta)))
eta3 <- cbind(0, 0.8 * X[, 1], -0.9 * X[, 2] + 0.4 * X[, 4])
pr3 <- exp(eta3) / rowSums(exp(eta3))
y3 <- apply(pr3, 1, function(q) sample(0:2, 1, prob = q))

coefs <- function(fit) { b <- as.numeric(coef(fit)); list(b = b[1], w = b[-1]) }
fit_g <- function(alpha) coefs(glmnet(X, y, family = "gaussian", alpha = alpha, lambda = 0.01,
                                      standardize = FALSE, thresh = 1e-14, maxit = 1e7))
fit_b <- function(alpha) coefs(glmnet(X, yb, family = "binomial", alpha = alpha, lambda = 1 / n,
                                      standardize = FALSE, thresh = 1e-14, maxit = 1e7))
m3 <- glmnet(X, y3, family = "multinomial", alpha = 0, lambda = 1 / n, standardize = FALSE,
             thresh = 1e-14, maxit = 1e7, type.multinomial = "ungrouped")
m3c <- coef(m3)
m3p <- predict(m3, X, type = "response")[, , 1]

Xc <- scale(X, scale = FALSE); yc <- y - mean(y)
w_ridge <- as.numeric(solve(t(Xc) %*% Xc + diag(p), t(Xc) %*% yc))
b_ridge <- mean(y) - sum(colMeans(X) * w_ridge)

# One-vs-rest L1 fits for three classes.
ovr <- lapply(0:2, function(k) coefs(glmnet(X, as.integer(y3 == k), family = "binomial", alpha = 1,
                                            lambda = 1 / n, standardize = FALSE, thresh = 1e-14, maxit = 1e7)))

# Odds ratio per standard deviation (divisor n) with the Wald interval of glm.
xs <- (X[, 1] - mean(X[, 1])) / sqrt(mean((X[, 1] - mean(X[, 1]))^2))
g <- glm(yb ~ xs, family = binomial)
ci <- confint.default(g)["xs", ]

# AUC with ties.
score <- round(X[, 1] + X[, 2], 1)
auc <- as.numeric(pROC::auc(yb, score, direction = "<", levels = c(0, 1), quiet = TRUE))

# VIF from lm's R^2.
vif <- sapply(1:p, function(j) { r2 <- summary(lm(X[, j] ~ X[, -j]))$r.squared; 1 / max(1e-6, 1 - r2) })

# A small search fixture: a binary outcome, two numeric candidates and one categorical.
set.seed(7)
m <- 100
x1 <- rnorm(m); x2 <- rnorm(m); grp <- sample(c("a", "b", "c"), m, replace = TRUE)
yy <- as.integer(runif(m) < 1 / (1 + exp(-(1.2 * x1 + ifelse(grp == "b", 0.8, 0)))))
x2[c(3, 17)] <- NA
write.csv(data.frame(y = yy, x1 = x1, x2 = x2, grp = grp), "tests/data/stats/predictor_search_small.csv",
          row.names = FALSE, na = "")
stdz <- function(v) (v - mean(v)) / sqrt(mean((v - mean(v))^2))
or_of <- function(v, cls) { # the odds of the last class in sorted order, whichever comes first
  last <- sort(unique(as.character(cls)), decreasing = TRUE)[1]; z <- as.integer(as.character(cls) == last)
  s <- stdz(v)
  gg <- glm(z ~ s, family = binomial); cc <- confint.default(gg)["s", ]
  list(or = exp(coef(gg)[["s"]]), lower = exp(cc[[1]]), upper = exp(cc[[2]]))
}
ok2 <- !is.na(x2)
mw <- function(v, cls) { first <- unique(cls); wilcox.test(v[cls == first[1]], v[cls == first[2]])$p.value }
tab <- table(grp, yy)
cs <- chisq.test(tab)

out <- list(
  X = X, y = y, yb = yb, y3 = y3,
  lasso = fit_g(1), enet = fit_g(0.5),
  logit_l1 = fit_b(1), logit_enet = fit_b(0.5), logit_l2 = fit_b(0),
  multinomial_l2 = list(b = sapply(m3c, function(z) as.numeric(z)[1]),
                        w = t(sapply(m3c, function(z) as.numeric(z)[-1])), prob = m3p),
  ovr_l1 = list(b = sapply(ovr, `[[`, "b"), w = t(sapply(ovr, `[[`, "w"))),
  ridge = list(b = b_ridge, w = w_ridge),
  odds_ratio = list(b = coef(g)[["xs"]], lower = exp(ci[[1]]), upper = exp(ci[[2]])),
  auc = list(score = score, value = auc),
  vif = vif,
  search_small = list(
    x1 = c(or_of(x1, yy), list(p = mw(x1, yy))),
    x2 = c(or_of(x2[ok2], yy[ok2]), list(p = mw(x2[ok2], yy[ok2]))),
    grp = list(p = cs$p.value, V = sqrt(cs$statistic[["X-squared"]] / (m * (min(dim(tab)) - 1)))),
    vif = sapply(list(x1 = 1, x2 = 2), function(j) {
      d <- data.frame(x1 = x1, x2 = x2)[ok2, ]
      r2 <- summary(lm(d[[j]] ~ d[[3 - j]]))$r.squared; 1 / max(1e-6, 1 - r2) })
  ),
  calls = list(
    lasso = "glmnet(X, y, alpha = 1, lambda = 0.01, standardize = FALSE, thresh = 1e-14)",
    enet = "glmnet(X, y, alpha = 0.5, lambda = 0.01, standardize = FALSE, thresh = 1e-14)",
    logit = "glmnet(X, yb, family = 'binomial', alpha = 1 / 0.5 / 0, lambda = 1 / n, standardize = FALSE, thresh = 1e-14)",
    multinomial_l2 = "glmnet(X, y3, family = 'multinomial', alpha = 0, lambda = 1 / n, type.multinomial = 'ungrouped', standardize = FALSE, thresh = 1e-14)",
    ovr_l1 = "glmnet(X, y3 == k, family = 'binomial', alpha = 1, lambda = 1 / n, standardize = FALSE) per class k",
    ridge = "solve(t(Xc) %*% Xc + diag(p), t(Xc) %*% yc) on the centred data",
    odds_ratio = "glm(yb ~ xs, binomial); confint.default",
    auc = "pROC::auc(yb, score, direction = '<')",
    vif = "1 / max(1e-6, 1 - summary(lm(X[, j] ~ X[, -j]))$r.squared)",
    search_small = "glm(binomial) + confint.default per candidate; wilcox.test; chisq.test(table(grp, y)); lm R^2"
  ))
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, matrix = "rowmajor"),
           "tests/data/stats/predictor_kit_reference.json")
