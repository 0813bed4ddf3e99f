#!/usr/bin/env Rscript
# Reference values for the correlation tests (src/stats/correlation.*, the correlation analyses),
# written to tests/data/stats/correlation_reference.json. Every entry names the R calls that
# produced it. Run from the repository root:  Rscript tools/r-reference/correlation.R
# Needs r-base-core and r-cran-jsonlite. The data sets are the CSV fixtures written by
# datasets.R (tests/data/datasets), read back here so both sides see the same numbers.
suppressPackageStartupMessages(library(jsonlite))

ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")))
mtcars <- ds("mtcars")
airquality <- ds("airquality")
cats <- ds("cats")

# Power by Fisher's z at alpha 0.05 and the size that reaches 0.8, as the analyses compute them
# (hand-written: pwr::pwr.r.test adds a bias term the analyses do not use).
fz_power <- function(r, n) {
  if (n <= 3) return(NA_real_)
  z <- atanh(min(abs(r), 0.999999)) * sqrt(n - 3)
  c <- qnorm(0.975)
  pnorm(z - c) + pnorm(-z - c)
}
fz_needed <- function(r) ceiling(((qnorm(0.975) + qnorm(0.8)) / atanh(min(abs(r), 0.999999)))^2 + 3)

plain <- list()
add_plain <- function(label, data, xname, yname, sel = NULL) {
  x <- data[[xname]]; y <- data[[yname]]
  if (!is.null(sel)) { x <- x[sel]; y <- y[sel] }
  ok <- complete.cases(x, y)
  n <- sum(ok)
  p <- cor.test(x, y)
  s <- suppressWarnings(cor.test(x, y, method = "spearman", exact = FALSE))
  plain[[length(plain) + 1]] <<- list(
    label = label, x = xname, y = yname, n = n,
    pearson_call = sprintf("cor.test(%s$%s, %s$%s)", label, xname, label, yname),
    pearson_r = unname(p$estimate), pearson_t = unname(p$statistic),
    pearson_df = unname(p$parameter), pearson_p = p$p.value,
    pearson_power = fz_power(p$estimate, n), pearson_needed = fz_needed(p$estimate),
    spearman_call = sprintf("cor.test(%s$%s, %s$%s, method = \"spearman\", exact = FALSE)",
                            label, xname, label, yname),
    spearman_rho = unname(s$estimate), spearman_p = s$p.value,
    spearman_t = unname(s$estimate) * sqrt((n - 2) / (1 - unname(s$estimate)^2)),
    spearman_power = fz_power(s$estimate, n), spearman_needed = fz_needed(s$estimate),
    power_call = "pnorm(atanh(|r|) sqrt(n - 3) - qnorm(0.975)) + pnorm(-atanh(|r|) sqrt(n - 3) - qnorm(0.975)); ceiling(((qnorm(0.975) + qnorm(0.8)) / atanh(|r|))^2 + 3)")
}
add_plain("mtcars", mtcars, "mpg", "wt")
add_plain("mtcars", mtcars, "hp", "qsec")
add_plain("mtcars", mtcars, "drat", "qsec")
add_plain("airquality", airquality, "Ozone", "Temp")
add_plain("cats", cats, "Bwt", "Hwt")
# Ozone after its values above 100 were removed as outliers (Temp keeps every row): the pairs
# are the rows where Ozone is present and at most 100.
keep <- !is.na(airquality$Ozone) & airquality$Ozone <= 100
plain[[length(plain) + 1]] <- within(list(), {
  label <- "airquality_trimmed"
  x <- "Ozone"; y <- "Temp"
  ct <- cor.test(airquality$Ozone[keep], airquality$Temp[keep])
  n <- sum(keep)
  pearson_call <- "cor.test(airquality$Ozone[keep], airquality$Temp[keep]), keep = Ozone <= 100"
  pearson_r <- unname(ct$estimate); pearson_p <- ct$p.value
  pearson_t <- unname(ct$statistic); pearson_df <- unname(ct$parameter)
  pearson_power <- fz_power(ct$estimate, n)
  rm(ct)
})

# Partial correlations from the residuals of lm on the covariates; the Spearman form does the
# same on rank() of every column after listwise deletion.
partial <- list()
add_partial <- function(label, data, xname, yname, covs, spearman = FALSE) {
  d <- data[, c(xname, yname, covs)]
  d <- d[complete.cases(d), , drop = FALSE]
  if (spearman) d[] <- lapply(d, rank)
  n <- nrow(d); k <- length(covs)
  f <- function(v) as.formula(paste(v, "~", paste(covs, collapse = " + ")))
  rx <- resid(lm(f(xname), data = d)); ry <- resid(lm(f(yname), data = d))
  r <- cor(rx, ry)
  df <- n - 2 - k
  t <- r * sqrt(df / (1 - r^2))
  p <- 2 * pt(-abs(t), df)
  partial[[length(partial) + 1]] <<- list(
    label = label, x = xname, y = yname, covariates = I(covs), spearman = spearman,
    call = sprintf("%scor(resid(lm(%s ~ %s)), resid(lm(%s ~ %s))); t = r sqrt(df / (1 - r^2)); 2 * pt(-|t|, df = n - 2 - k)",
                   if (spearman) "on rank() of every column: " else "",
                   xname, paste(covs, collapse = " + "), yname, paste(covs, collapse = " + ")),
    n = n, k = k, r = r, t = t, df = df, p = p,
    power = fz_power(r, n - k), needed = fz_needed(r))
}
for (sp in c(FALSE, TRUE)) {
  add_partial("mtcars", mtcars, "mpg", "wt", c("hp"), sp)
  add_partial("mtcars", mtcars, "mpg", "disp", c("hp", "wt"), sp)
  add_partial("mtcars", mtcars, "qsec", "hp", c("wt"), sp)
  add_partial("airquality", airquality, "Ozone", "Temp", c("Wind", "Solar.R"), sp)
}

# Residuals of least squares, full vectors, including a rank-deficient design (hp twice).
mt2 <- transform(mtcars, hp2 = 2 * hp)
ols <- list(
  list(call = "resid(lm(mpg ~ hp + wt, data = mtcars))", y = "mpg", covariates = I(c("hp", "wt")),
       residuals = unname(resid(lm(mpg ~ hp + wt, data = mtcars)))),
  list(call = "resid(lm(mpg ~ hp + hp2, data = transform(mtcars, hp2 = 2 * hp))) (hp2 aliased)",
       y = "mpg", covariates = I(c("hp", "hp2")),
       residuals = unname(resid(lm(mpg ~ hp + hp2, data = mt2)))),
  list(call = "resid(lm(qsec ~ 1, data = mtcars))", y = "qsec", covariates = I(character(0)),
       residuals = unname(resid(lm(qsec ~ 1, data = mtcars))))
)

# Spearman on a small sample without ties, where cor.test would otherwise use the exact
# distribution: exact = FALSE gives the t approximation the program uses.
sx <- c(3.1, 0.4, 2.2, 5.9, 4.4, 1.7, 7.3, 6.1, 2.9, 8.8)
sy <- c(2.0, 1.1, 3.5, 4.2, 6.6, 0.3, 5.1, 7.7, 2.6, 9.4)
ss <- cor.test(sx, sy, method = "spearman", exact = FALSE)
small <- list(call = "cor.test(x, y, method = \"spearman\", exact = FALSE)", x = sx, y = sy,
              rho = unname(ss$estimate), p = ss$p.value,
              pearson_call = "cor.test(x, y)", pearson_r = unname(cor.test(sx, sy)$estimate),
              pearson_p = cor.test(sx, sy)$p.value)

out <- list(generated_by = "tools/r-reference/correlation.R", r_version = R.version.string,
            plain = plain, partial = partial, ols = ols, spearman_small = small)
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, na = "null", pretty = FALSE),
           "tests/data/stats/correlation_reference.json")
