#!/usr/bin/env Rscript
# Reference values for predictors typed categorical whose columns hold numbers (codes such as
# airquality's Month 5 to 9, ToothGrowth's dose 0.5/1/2, mtcars' gear): the regressions enter them
# with factor(), levels in numeric order and the first (the smallest number) the reference in every
# model, written to
# tests/data/stats/categorical_predictors_reference.json. Every entry names the R call.
# Run from the repository root:  Rscript tools/r-reference/categorical_predictors.R
# Needs r-base-core and r-cran-jsonlite.
#
# Coefficient labels are written as the program writes them: "Intercept", a numeric predictor by
# its name, a level of a factor as "name[T.level]" with the level as the program prints the value
# (a whole number as "6", a decimal as "1.0").
suppressPackageStartupMessages(library(jsonlite))

na_markers <- c("", "NA", "N/A", "n/a", "NaN", "nan", "NULL", "null", "None", "#N/A", "<NA>")
ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")), na.strings = na_markers)
named <- function(values, labels) { v <- as.list(unname(values)); names(v) <- labels; v }
# R's coefficient names to the program's: `map` is a list of R name = program label.
relabel <- function(names, map) {
  out <- names
  out[out == "(Intercept)"] <- "Intercept"
  for (k in names(map)) out[out == k] <- map[[k]]
  out
}

linear <- list()
add_linear <- function(label, data_name, data, outcome, predictors, categorical, fml, map) {
  d <- data[complete.cases(data[, c(outcome, predictors)]), c(outcome, predictors)]
  m <- lm(fml, data = d)
  s <- summary(m)
  cf <- coef(s)
  lab <- relabel(rownames(cf), map)
  ci <- confint(m)
  fs <- s$fstatistic
  linear[[length(linear) + 1]] <<- list(
    label = label, data = data_name, outcome = outcome, predictors = I(predictors), categorical = I(categorical),
    call = sprintf("summary(lm(%s, data = %s)); confint()", paste(deparse(fml), collapse = ""), data_name),
    n = nrow(d), coef = named(cf[, 1], lab), se = named(cf[, 2], lab), p = named(cf[, 4], lab),
    ci_low = named(ci[, 1], lab), ci_high = named(ci[, 2], lab),
    r_squared = s$r.squared, f = unname(fs[1]), df_model = unname(fs[2]), df_resid = unname(fs[3]))
}

aq <- ds("airquality")
add_linear("airquality_month", "airquality", aq, "Ozone", c("Month", "Temp", "Wind"), c(TRUE, FALSE, FALSE),
           Ozone ~ factor(Month) + Temp + Wind,
           list("factor(Month)6" = "Month[T.6]", "factor(Month)7" = "Month[T.7]", "factor(Month)8" = "Month[T.8]",
                "factor(Month)9" = "Month[T.9]"))
tg <- ds("ToothGrowth")
tg$supp <- factor(tg$supp, levels = c("OJ", "VC"))
add_linear("toothgrowth_dose", "ToothGrowth", tg, "len", c("dose", "supp"), c(TRUE, FALSE),
           len ~ factor(dose) + supp,
           list("factor(dose)1" = "dose[T.1.0]", "factor(dose)2" = "dose[T.2.0]", "suppVC" = "supp[T.VC]"))

# Logistic: the same reference, factor()'s first level.
logistic <- list()
add_logistic <- function(label, data_name, data, outcome, predictors, categorical, fml, map) {
  d <- data[complete.cases(data[, c(outcome, predictors)]), c(outcome, predictors)]
  m <- glm(fml, data = d, family = binomial)
  s <- summary(m)
  cf <- coef(s)
  lab <- relabel(rownames(cf), map)
  logistic[[length(logistic) + 1]] <<- list(
    label = label, data = data_name, outcome = outcome, predictors = I(predictors), categorical = I(categorical),
    call = sprintf("summary(glm(%s, family = binomial, data = %s))", paste(deparse(fml), collapse = ""), data_name),
    n = nrow(d), coef = named(cf[, 1], lab), se = named(cf[, 2], lab), p = named(cf[, 4], lab),
    log_likelihood = as.numeric(logLik(m)), df_model = m$df.null - m$df.residual)
}
mt <- ds("mtcars")
add_logistic("mtcars_gear", "mtcars", mt, "vs", c("gear", "wt"), c(TRUE, FALSE),
             vs ~ factor(gear) + wt,
             list("factor(gear)4" = "gear[T.4]", "factor(gear)5" = "gear[T.5]"))

out <- list(r_version = R.version.string, linear = linear, logistic = logistic)
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, pretty = TRUE, na = "null"),
           "tests/data/stats/categorical_predictors_reference.json")
