# Reference orders of the random forest's feature importance, by R's randomForest.
# Rscript tools/r-reference/forest_importance.R  (from the repository root)
# Writes tests/data/stats/forest_importance_reference.json: the simulated data and, for a continuous and a
# binary outcome, the importances of randomForest(x, y, ntree = 500, importance = TRUE):
# importance(fit, type = 2) (IncNodePurity, MeanDecreaseGini: the impurity importance) and
# importance(fit, type = 1) (%IncMSE, MeanDecreaseAccuracy: the permutation importance on the out-of-bag rows).
# A seeded forest cannot match another generator's draw for draw, so the tests compare orders: the planted
# features (strong x1, moderate x2, weak x3) in that order, above the five null features x4 .. x8.
suppressMessages({ library(randomForest); library(jsonlite) })

set.seed(20261216)
n <- 600; p <- 8
X <- matrix(round(rnorm(n * p), 6), n, p)
colnames(X) <- paste0("x", 1:p)
y <- round(1.2 * X[, 1] + 0.7 * X[, 2] + 0.35 * X[, 3] + rnorm(n), 6)
cls <- as.integer(y > 0)

set.seed(1)
reg <- randomForest(X, y, ntree = 500, importance = TRUE)
set.seed(2)
bin <- randomForest(X, factor(cls), ntree = 500, importance = TRUE)

out <- list(
  x = unname(lapply(seq_len(p), function(j) X[, j])),
  y = y,
  classes = cls,
  regression = list(
    call = "randomForest(X, y, ntree = 500, importance = TRUE); importance(fit, type = 2) and type = 1",
    impurity = unname(importance(reg, type = 2)[, 1]),
    permutation = unname(importance(reg, type = 1)[, 1])),
  classification = list(
    call = "randomForest(X, factor(classes), ntree = 500, importance = TRUE); importance(fit, type = 2) and type = 1",
    impurity = unname(importance(bin, type = 2)[, 1]),
    permutation = unname(importance(bin, type = 1)[, 1])),
  r_version = R.version.string,
  randomForest_version = as.character(packageVersion("randomForest")))
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, pretty = FALSE),
           "tests/data/stats/forest_importance_reference.json")
