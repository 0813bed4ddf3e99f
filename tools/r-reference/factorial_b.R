#!/usr/bin/env Rscript
# Reference values for the Scheirer-Ray-Hare test and the analysis of variance of one outcome over
# several factors with all their interactions, written to tests/data/stats/factorial_b_reference.json.
# Run from the repository root:  Rscript tools/r-reference/factorial_b.R
# Needs r-base-core, r-cran-car and r-cran-jsonlite.
#
# Scheirer-Ray-Hare by hand (no package for it in Debian): the response is ranked over all rows
# (rank(), ties averaged); each effect's H is its type II sum of squares in the model of the ranks,
# car::Anova(lm(rank ~ A * B), type = 2), divided by the total mean square of the ranks,
# sum((r - mean(r))^2) / (N - 1); p = pchisq(H, df, lower.tail = FALSE).
suppressPackageStartupMessages({
  library(jsonlite)
  library(car)
})

out <- list(generated_by = "tools/r-reference/factorial_b.R", r_version = R.version.string,
            car_version = as.character(packageVersion("car")))
ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")))
# Levels as the program orders them: the factor's texts in byte order.
fac <- function(x) { x <- as.character(x); factor(x, levels = sort(unique(x), method = "radix")) }

srh_case <- function(dataset, response, a, b) {
  d <- ds(dataset)
  d <- d[complete.cases(d[, c(response, a, b)]), ]
  A <- fac(d[[a]]); B <- fac(d[[b]]); y <- d[[response]]
  r <- rank(y); N <- length(r)
  ms_total <- sum((r - mean(r))^2) / (N - 1)
  t <- Anova(lm(r ~ A * B), type = 2)
  ss <- t[1:3, "Sum Sq"]; df <- t[1:3, "Df"]
  h <- ss / ms_total
  p <- pchisq(h, df, lower.tail = FALSE)
  # Cells in the program's order: level of A, then level of B, both as texts.
  cells <- expand.grid(b = levels(B), a = levels(A), stringsAsFactors = FALSE)[, c("a", "b")]
  cells <- cells[mapply(function(u, v) any(A == u & B == v), cells$a, cells$b), ]
  cell_vals <- function(u, v) y[A == u & B == v]
  list(call = sprintf(paste0("r <- rank(%s); Anova(lm(r ~ factor(%s) * factor(%s)), type = 2) on %s; ",
                             "H = SS / (sum((r - mean(r))^2) / (N - 1)); pchisq(H, df, lower.tail = FALSE); ",
                             "cells: median, sd, quantile(type = 7)"), response, a, b, dataset),
       dataset = dataset, response = response, a = a, b = b, n = N,
       ss_total = sum((r - mean(r))^2), ss = ss, df = df, h = h, p = p,
       cell_a = cells$a, cell_b = cells$b,
       cell_n = mapply(function(u, v) length(cell_vals(u, v)), cells$a, cells$b, USE.NAMES = FALSE),
       cell_median = mapply(function(u, v) median(cell_vals(u, v)), cells$a, cells$b, USE.NAMES = FALSE),
       cell_sd = mapply(function(u, v) { x <- cell_vals(u, v); if (length(x) > 1) sd(x) else 0 },
                        cells$a, cells$b, USE.NAMES = FALSE),
       cell_q25 = mapply(function(u, v) unname(quantile(cell_vals(u, v), 0.25, type = 7)), cells$a, cells$b,
                         USE.NAMES = FALSE),
       cell_q75 = mapply(function(u, v) unname(quantile(cell_vals(u, v), 0.75, type = 7)), cells$a, cells$b,
                         USE.NAMES = FALSE))
}

nway_case <- function(dataset, response, factors) {
  d <- ds(dataset)
  d <- d[complete.cases(d[, c(response, factors)]), ]
  for (f in factors) d[[f]] <- fac(d[[f]])
  form <- as.formula(paste(response, "~", paste(factors, collapse = " * ")))
  m <- lm(form, data = d)
  t <- Anova(m, type = 2)
  levels_of <- lapply(factors, function(f) levels(d[[f]]))
  cf <- unlist(mapply(function(f, l) rep(f, length(l)), factors, levels_of, SIMPLIFY = FALSE), use.names = FALSE)
  cl <- unlist(levels_of, use.names = FALSE)
  vals <- function(f, l) d[[response]][d[[f]] == l]
  half <- function(x) if (length(x) > 1) qt(0.975, length(x) - 1) * sd(x) / sqrt(length(x)) else 0
  list(call = sprintf("Anova(lm(%s, data = %s with %s as factors), type = 2); cells: mean, sd, mean -/+ qt(0.975, n - 1) * sd / sqrt(n)",
                      deparse(form), dataset, paste(factors, collapse = ", ")),
       dataset = dataset, response = response, factors = factors, n = nrow(d),
       terms = rownames(t), ss = unname(t[["Sum Sq"]]), df = unname(t[["Df"]]),
       f = unname(t[["F value"]]), p = unname(t[["Pr(>F)"]]),
       r_squared = summary(m)$r.squared, aliased = sum(is.na(coef(m))),
       cell_factor = cf, cell_level = cl,
       cell_n = mapply(function(f, l) length(vals(f, l)), cf, cl, USE.NAMES = FALSE),
       cell_mean = mapply(function(f, l) mean(vals(f, l)), cf, cl, USE.NAMES = FALSE),
       cell_sd = mapply(function(f, l) { x <- vals(f, l); if (length(x) > 1) sd(x) else NA }, cf, cl, USE.NAMES = FALSE),
       cell_lower = mapply(function(f, l) { x <- vals(f, l); mean(x) - half(x) }, cf, cl, USE.NAMES = FALSE),
       cell_upper = mapply(function(f, l) { x <- vals(f, l); mean(x) + half(x) }, cf, cl, USE.NAMES = FALSE))
}

# Tukey's HSD of the response across one factor, on all rows or on the rows where another factor
# has one level (a simple effect).
tukey_case <- function(dataset, response, group, within = NULL, level = NULL) {
  d <- ds(dataset)
  d <- d[complete.cases(d[, c(response, group, within)]), ]
  if (!is.null(within)) d <- d[as.character(d[[within]]) == level, ]
  g <- fac(d[[group]]); y <- d[[response]]
  t <- TukeyHSD(aov(y ~ g), conf.level = 0.95)$g
  parts <- strsplit(rownames(t), "-", fixed = TRUE)
  list(call = sprintf("TukeyHSD(aov(%s ~ factor(%s)%s), conf.level = 0.95) on %s", response, group,
                      if (is.null(within)) "" else sprintf(", subset = %s == \"%s\"", within, level), dataset),
       dataset = dataset, response = response, group = group,
       within = if (is.null(within)) "" else within, level = if (is.null(level)) "" else level,
       group1 = sapply(parts, `[`, 2), group2 = sapply(parts, `[`, 1),
       diff = unname(t[, "diff"]), lower = unname(t[, "lwr"]), upper = unname(t[, "upr"]), p = unname(t[, "p adj"]))
}

out$scheirer_ray_hare <- list(srh_case("ToothGrowth", "len", "supp", "dose"),
                              srh_case("warpbreaks", "breaks", "wool", "tension"),
                              srh_case("mtcars", "mpg", "cyl", "am"),
                              srh_case("mtcars", "mpg", "cyl", "gear"))
out$nway <- list(nway_case("mtcars", "mpg", c("cyl", "am", "gear")),
                 nway_case("warpbreaks", "breaks", c("wool", "tension")))
out$tukey <- list(tukey_case("mtcars", "mpg", "cyl"),
                  tukey_case("mtcars", "mpg", "gear", "am", "0"),
                  tukey_case("warpbreaks", "breaks", "tension", "wool", "A"))

writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, pretty = TRUE, na = "null"),
           "tests/data/stats/factorial_b_reference.json")
