#!/usr/bin/env Rscript
# Reference values for the least-squares engine, the logit fits and the regression analyses
# (src/stats/least_squares.*, glm_fit.*, theil_sen.*, src/analysis/regression_analyses.*), written to
# tests/data/stats/regression_reference.json. Every entry names the R calls that produced it.
# Run from the repository root:  Rscript tools/r-reference/regression.R
# Needs r-base-core, r-cran-jsonlite, r-cran-nnet, r-cran-car and r-cran-pwr. The data sets are
# the CSV fixtures of datasets.R, read back here so that both sides see the same numbers.
#
# Coefficient labels are written as the program writes them: "Intercept", a numeric predictor by
# its name, a level of a factor as "name[T.level]", an interaction with ":".
suppressPackageStartupMessages({ library(jsonlite); library(nnet); library(car); library(pwr) })

# The texts the program reads as missing (its CSV reader treats these as empty cells).
na_markers <- c("", "NA", "N/A", "n/a", "NaN", "nan", "NULL", "null", "None", "#N/A", "<NA>")
ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")), na.strings = na_markers)
# Factor levels in byte order, as the program sorts texts.
fac <- function(x, ref = NULL) {
  f <- factor(as.character(x), levels = sort(unique(as.character(x)), method = "radix"))
  if (!is.null(ref)) f <- relevel(f, ref = ref)
  f
}
our_labels <- function(names, factors) {
  out <- names
  out[out == "(Intercept)"] <- "Intercept"
  for (f in names(factors)) for (l in factors[[f]])
    out <- gsub(paste0("(^|:)", f, l, "($|:)"), paste0("\\1", f, "[T.", l, "]\\2"), out)
  out
}
named <- function(values, labels) { v <- as.list(unname(values)); names(v) <- labels; v }

# F-test power as the analyses compute it: pwr.f2.test with f2 = R2 / (1 - R2); the denominator
# df that reaches 0.8 power (NA when it cannot be solved).
f_power <- function(u, v, r2) pwr.f2.test(u = u, v = v, f2 = r2 / (1 - r2), sig.level = 0.05)$power
f_needed <- function(u, r2) tryCatch(pwr.f2.test(u = u, f2 = r2 / (1 - r2), power = 0.8)$v, error = function(e) NA)

# ---- linear models ----
linear <- list()
add_linear <- function(label, data, outcome, predictors, factors = character(0)) {
  d <- data[complete.cases(data[, c(outcome, predictors)]), c(outcome, predictors)]
  levs <- list()
  for (f in factors) { d[[f]] <- fac(d[[f]]); levs[[f]] <- levels(d[[f]])[-1] }
  fml <- as.formula(paste(outcome, "~", paste(predictors, collapse = " + ")))
  m <- lm(fml, data = d)
  s <- summary(m)
  cf <- coef(s)
  lab <- our_labels(rownames(cf), levs)
  fs <- s$fstatistic
  ci <- confint(m)
  r2 <- s$r.squared
  linear[[length(linear) + 1]] <<- list(
    label = label, data = data_name, outcome = outcome, predictors = I(predictors), factors = I(factors),
    call = sprintf("summary(lm(%s, data = %s)); confint(); pwr.f2.test(u, v, f2 = R2/(1-R2))",
                   deparse(fml), data_name),
    n = nrow(d), coef = named(cf[, 1], lab), se = named(cf[, 2], lab), t = named(cf[, 3], lab),
    p = named(cf[, 4], lab), ci_low = named(ci[, 1], lab), ci_high = named(ci[, 2], lab),
    sigma = s$sigma, r_squared = r2, adj_r_squared = s$adj.r.squared,
    f = unname(fs[1]), df_model = unname(fs[2]), df_resid = unname(fs[3]),
    f_p = unname(pf(fs[1], fs[2], fs[3], lower.tail = FALSE)),
    power = f_power(fs[2], fs[3], r2), needed_v = f_needed(fs[2], r2))
}
data_name <- "mtcars"; add_linear("mtcars_mpg", ds("mtcars"), "mpg", c("wt", "hp", "qsec"))
data_name <- "mtcars"; add_linear("mtcars_simple", ds("mtcars"), "mpg", c("wt"))
data_name <- "cats"; add_linear("cats_simple", ds("cats"), "Hwt", c("Bwt"))
data_name <- "airquality"; add_linear("airquality_ozone", ds("airquality"), "Ozone", c("Solar.R", "Wind", "Temp"))
data_name <- "warpbreaks"; add_linear("warpbreaks", ds("warpbreaks"), "breaks", c("wool", "tension"),
                                      factors = c("wool", "tension"))
data_name <- "survey"; add_linear("survey_pulse", ds("survey"), "Pulse", c("Height", "Smoke", "Sex"),
                                  factors = c("Smoke", "Sex"))

# ---- type II analysis of variance and a contrast on a factorial design ----
wb <- ds("warpbreaks"); wb$wool <- fac(wb$wool); wb$tension <- fac(wb$tension)
mw <- lm(breaks ~ wool * tension, data = wb)
a2 <- car::Anova(mw, type = 2)
type2 <- list(call = "car::Anova(lm(breaks ~ wool * tension, data = warpbreaks), type = 2)",
              terms = c("wool", "tension", "wool:tension", "Residual"),
              ss = unname(a2[["Sum Sq"]]), df = unname(a2[["Df"]]),
              f = unname(a2[["F value"]]), p = unname(a2[["Pr(>F)"]]))
cw <- coef(mw); V <- vcov(mw)
lab <- our_labels(names(cw), list(wool = levels(wb$wool)[-1], tension = levels(wb$tension)[-1]))
# The mean of wool B at tension M minus that of wool A at tension M (levels in byte order: H, L, M).
cvec <- setNames(rep(0, length(cw)), names(cw)); cvec[c("woolB", "woolB:tensionM")] <- 1
contrast <- list(call = "c'b and sqrt(c' vcov(lm(breaks ~ wool * tension)) c), c on woolB + woolB:tensionM",
                 labels = lab, weights = unname(cvec), estimate = sum(cvec * cw),
                 se = sqrt(drop(t(cvec) %*% V %*% cvec)), df = mw$df.residual)
contrast$p <- 2 * pt(-abs(contrast$estimate / contrast$se), contrast$df)

# ---- logistic models ----
logistic <- list()
add_logistic <- function(label, data, outcome, predictors, factors = character(0)) {
  d <- data[complete.cases(data[, c(outcome, predictors)]), c(outcome, predictors)]
  yl <- sort(unique(as.character(d[[outcome]])), method = "radix")
  if (is.numeric(d[[outcome]])) yl <- as.character(sort(unique(d[[outcome]])))
  d$.y <- as.numeric(as.character(d[[outcome]]) == yl[2])
  levs <- list()
  for (f in factors) {
    l <- sort(unique(as.character(d[[f]])), method = "radix")
    d[[f]] <- fac(d[[f]])  # the first level is the reference, as in every model
    levs[[f]] <- l[-1]
  }
  fml <- as.formula(paste(".y ~", paste(predictors, collapse = " + ")))
  m <- glm(fml, data = d, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 200))
  cf <- coef(summary(m))
  lab <- our_labels(rownames(cf), levs)
  ci <- confint.default(m)
  ll <- as.numeric(logLik(m))
  m0 <- glm(.y ~ 1, data = d, family = binomial)
  ll0 <- as.numeric(logLik(m0))
  lr <- 2 * (ll - ll0)
  dfm <- length(coef(m)) - 1
  logistic[[length(logistic) + 1]] <<- list(
    label = label, data = data_name, outcome = outcome, predictors = I(predictors), factors = I(factors),
    positive = yl[2],
    call = sprintf("glm(%s, family = binomial, epsilon = 1e-14); confint.default(); logLik(); AIC(); BIC(); pwr.chisq.test(w = sqrt(LR/n), N = n, df = max(df, 1))",
                   deparse(fml)),
    n = nrow(d), coef = named(cf[, 1], lab), se = named(cf[, 2], lab), p = named(cf[, 4], lab),
    ci_low = named(ci[, 1], lab), ci_high = named(ci[, 2], lab),
    log_likelihood = ll, null_log_likelihood = ll0, lr = lr, df_model = dfm,
    lr_p = pchisq(lr, dfm, lower.tail = FALSE), pseudo_r2 = 1 - ll / ll0,
    aic = AIC(m), bic = BIC(m),
    power = pwr.chisq.test(w = sqrt(lr / nrow(d)), N = nrow(d), df = max(dfm, 1), sig.level = 0.05)$power)
}
data_name <- "birthwt"; add_logistic("birthwt_low", ds("birthwt"), "low", c("age", "lwt", "smoke", "ht"))
data_name <- "survey"; add_logistic("survey_sex", ds("survey"), "Sex", c("Height", "Clap"), factors = c("Clap"))
data_name <- "mtcars"; add_logistic("mtcars_am", ds("mtcars"), "am", c("wt", "hp"))

# ---- multinomial models ----
multinomial <- list()
add_multinomial <- function(label, data, outcome, predictors, factors = character(0)) {
  d <- data[complete.cases(data[, c(outcome, predictors)]), c(outcome, predictors)]
  if (is.numeric(d[[outcome]])) {
    cats <- as.character(sort(unique(d[[outcome]])))
  } else {
    cats <- sort(unique(as.character(d[[outcome]])), method = "radix")
  }
  d$.y <- factor(as.character(d[[outcome]]), levels = cats)
  levs <- list()
  for (f in factors) { d[[f]] <- fac(d[[f]]); levs[[f]] <- levels(d[[f]])[-1] }
  fml <- as.formula(paste(".y ~", paste(predictors, collapse = " + ")))
  m <- multinom(fml, data = d, trace = FALSE, Hess = TRUE, reltol = 1e-15, maxit = 5000)
  # nnet stops near the maximum and its summary's standard errors disagree with the information
  # matrix (and with optimHess) on these data; the estimates are therefore finished by Newton
  # steps written out here, and the standard errors taken from the analytic information matrix.
  X <- model.matrix(as.formula(paste("~", paste(predictors, collapse = " + "))), d)
  Y <- model.matrix(~ .y - 1, d)[, -1, drop = FALSE]
  B <- t(coef(m))  # p x (J-1)
  info_of <- function(B) {
    E <- cbind(0, X %*% B); P <- exp(E - apply(E, 1, max)); P <- P / rowSums(P); P <- P[, -1, drop = FALSE]
    K <- ncol(B); p <- ncol(X); I <- matrix(0, p * K, p * K)
    for (a in 1:K) for (b in 1:K) {
      w <- P[, a] * ((a == b) - P[, b])
      I[(a - 1) * p + 1:p, (b - 1) * p + 1:p] <- crossprod(X, X * w)
    }
    list(I = I, g = as.vector(crossprod(X, Y - P)))
  }
  for (it in 1:50) { q <- info_of(B); B <- B + matrix(solve(q$I, q$g), nrow = ncol(X)) }
  V <- solve(info_of(B)$I)
  cf <- t(B); se <- t(matrix(sqrt(diag(V)), nrow = ncol(X)))
  dimnames(se) <- dimnames(cf) <- list(colnames(Y), colnames(X))
  rownames(cf) <- rownames(se) <- sub("^\\.y", "", colnames(Y))
  nnet_coef <- coef(m)
  lab <- our_labels(colnames(cf), levs)
  blocks <- list()
  for (b in rownames(cf)) {
    z <- cf[b, ] / se[b, ]
    blocks[[b]] <- list(coef = named(cf[b, ], lab), se = named(se[b, ], lab),
                        p = named(2 * pnorm(-abs(z)), lab))
  }
  E <- cbind(0, X %*% B)
  ll <- sum(cbind(1 - rowSums(Y), Y) * (E - log(rowSums(exp(E)))))
  counts <- table(d$.y)
  ll0 <- sum(counts * log(counts / sum(counts)))
  dfm <- (length(cats) - 1) * (ncol(cf) - 1)
  lr <- 2 * (ll - ll0)
  multinomial[[length(multinomial) + 1]] <<- list(
    label = label, data = data_name, outcome = outcome, predictors = I(predictors), factors = I(factors),
    categories = I(cats),
    call = sprintf("nnet::multinom(%s, reltol = 1e-15, maxit = 5000) finished by 50 Newton steps; se from the analytic information matrix; p = 2 pnorm(-|coef/se|); LL at the estimates; LL0 = sum(n_j log(n_j/n)); AIC = -2LL + 2k; BIC = -2LL + k log(n); pwr.chisq.test",
                   deparse(fml)),
    n = nrow(d), blocks = blocks, log_likelihood = ll, null_log_likelihood = ll0, lr = lr, df_model = dfm,
    lr_p = pchisq(lr, dfm, lower.tail = FALSE), pseudo_r2 = 1 - ll / ll0,
    aic = -2 * ll + 2 * length(cf), bic = -2 * ll + log(nrow(d)) * length(cf),
    power = pwr.chisq.test(w = sqrt(lr / nrow(d)), N = nrow(d), df = max(dfm, 1), sig.level = 0.05)$power)
}
data_name <- "survey"; add_multinomial("survey_smoke", ds("survey"), "Smoke", c("Height", "Sex"), factors = c("Sex"))
data_name <- "birthwt"; add_multinomial("birthwt_race", ds("birthwt"), "race", c("age", "lwt", "smoke"))

# ---- Theil-Sen and Kendall (by hand: Debian's R has no mblm) ----
theil_sen <- function(x, y, alpha = 0.05) {
  n <- length(x); s <- c()
  for (i in 1:(n - 1)) for (j in (i + 1):n) if (x[j] != x[i]) s <- c(s, (y[j] - y[i]) / (x[j] - x[i]))
  s <- sort(s); N <- length(s)
  tx <- table(x); ty <- table(y)
  v <- (n * (n - 1) * (2 * n + 5) - sum(tx * (tx - 1) * (2 * tx + 5)) - sum(ty * (ty - 1) * (2 * ty + 5))) / 18 +
    sum(tx * (tx - 1)) * sum(ty * (ty - 1)) / (2 * n * (n - 1)) +
    sum(tx * (tx - 1) * (tx - 2)) * sum(ty * (ty - 1) * (ty - 2)) / (9 * n * (n - 1) * (n - 2))
  C <- qnorm(1 - alpha / 2) * sqrt(v)
  r <- function(k) s[min(max(k, 1), N)]
  b <- median(s)
  list(slope = b, low = r(round((N - C) / 2)), high = r(round((N + C) / 2) + 1),
       intercept = median(y) - b * median(x), n = n)
}
theil <- list()
add_theil <- function(label, x, y, xname, yname, inline = FALSE) {
  ok <- complete.cases(x, y); x <- x[ok]; y <- y[ok]
  ts <- theil_sen(x, y)
  k <- suppressWarnings(cor.test(x, y, method = "kendall"))
  e <- c(list(label = label, x_name = xname, y_name = yname,
              call = "Sen (1968) by hand (median slope, ranks round((N -+ C)/2) (+1), C = qnorm(0.975) sqrt(var S with ties)); median(y) - b median(x); cor.test(x, y, method = \"kendall\")"),
         ts, list(tau = unname(k$estimate), p = k$p.value, kendall_exact = is.null(k$statistic) || names(k$statistic) == "T"))
  if (inline) { e$x <- x; e$y <- y }
  theil[[length(theil) + 1]] <<- e
}
mt <- ds("mtcars"); cats <- ds("cats"); aq <- ds("airquality")
add_theil("mtcars_wt_mpg", mt$wt, mt$mpg, "wt", "mpg")
add_theil("cats_bwt_hwt", cats$Bwt, cats$Hwt, "Bwt", "Hwt")
add_theil("airquality_temp_ozone", aq$Temp, aq$Ozone, "Temp", "Ozone")
# Untied samples, so Kendall's p is exact.
add_theil("untied", c(1.1, 2.3, 2.9, 4.2, 5.0, 6.1, 7.4, 8.2, 9.9, 10.5, 11.3, 12.8),
          c(3.2, 2.9, 5.1, 4.4, 6.8, 6.0, 8.5, 7.1, 9.6, 11.2, 10.1, 12.7), "x", "y", inline = TRUE)
k_exact <- list(call = "cor.test(x, y, method = \"kendall\") on the untied data", n = 12)

out <- list(linear = linear, type2 = type2, contrast = contrast, logistic = logistic,
            multinomial = multinomial, theil_sen = theil)
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, pretty = TRUE, na = "null"),
           "tests/data/stats/regression_reference.json")
