#!/usr/bin/env Rscript
# Reference values for the analysis of covariance and the two-way analysis of variance, written
# to tests/data/stats/factorial_reference.json.
# Run from the repository root:  Rscript tools/r-reference/factorial.R
# Needs r-base-core, r-cran-car, r-cran-emmeans, r-cran-pwr and r-cran-jsonlite.
suppressPackageStartupMessages({
  library(jsonlite)
  library(car)
  library(emmeans)
  library(pwr)
})

out <- list(generated_by = "tools/r-reference/factorial.R", r_version = R.version.string,
            car_version = as.character(packageVersion("car")),
            emmeans_version = as.character(packageVersion("emmeans")))
# Empty cells are missing, as the program's CSV reader has them.
ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")), na.strings = c("NA", ""))
# Levels as the program orders them: the factor's texts in byte order.
csort <- function(x) sort(x, method = "radix")
# The program's text of a value: a whole float reads "1.0" (as Python writes it), an integer
# column as its digits.
lab <- function(x) {
  if (is.double(x)) return(ifelse(x == round(x), sprintf("%.1f", x), as.character(x)))
  as.character(x)
}
fac <- function(x) factor(lab(x), levels = csort(unique(lab(x))))

cell_rows <- function(y, a, b) {
  rows <- list()
  for (la in levels(a)) for (lb in levels(b)) {
    v <- y[a == la & b == lb]
    n <- length(v)
    if (n == 0) next
    m <- mean(v)
    s <- if (n > 1) sd(v) else NA
    se <- if (n > 1) s / sqrt(n) else 0
    h <- if (n > 1) qt(0.975, n - 1) * se else 0
    rows[[length(rows) + 1]] <- list(first = la, second = lb, n = n, mean = m, sd = s, se = se,
                                     lower = m - h, upper = m + h)
  }
  rows
}

tukey_rows <- function(label, y, g) {
  g <- droplevels(g)
  t <- TukeyHSD(aov(y ~ g), conf.level = 0.95)$g
  parts <- strsplit(rownames(t), "-", fixed = TRUE)
  list(label = label, group1 = sapply(parts, `[`, 2), group2 = sapply(parts, `[`, 1),
       diff = unname(t[, "diff"]), lower = unname(t[, "lwr"]), upper = unname(t[, "upr"]),
       p = unname(t[, "p adj"]))
}

# A main effect's Tukey table on the fitted two-way model (its error term and df), as the two-way
# ANOVA shows it: TukeyHSD(aov(y ~ A * B), which = "A") or which = "B".
tukey_fit_rows <- function(label, y, A, B, which) {
  A <- droplevels(A); B <- droplevels(B)
  t <- TukeyHSD(aov(y ~ A * B), which = which, conf.level = 0.95)[[which]]
  parts <- strsplit(rownames(t), "-", fixed = TRUE)
  list(label = label, group1 = sapply(parts, `[`, 2), group2 = sapply(parts, `[`, 1),
       diff = unname(t[, "diff"]), lower = unname(t[, "lwr"]), upper = unname(t[, "upr"]),
       p = unname(t[, "p adj"]))
}

anova_rows <- function(tab) {
  lapply(seq_len(nrow(tab)), function(i)
    list(term = rownames(tab)[i], ss = tab[i, "Sum Sq"], df = tab[i, "Df"],
         f = tab[i, "F value"], p = tab[i, "Pr(>F)"]))
}

# Type II by model comparison, as a check that works also when the interaction is aliased:
# each main effect against the model of the other, the interaction against the additive model.
type2_by_comparison <- function(y, a, b) {
  full <- lm(y ~ a * b); add <- lm(y ~ a + b)
  rss <- function(m) sum(residuals(m)^2)
  dfr <- df.residual(full); msr <- rss(full) / dfr
  row <- function(term, small, big) {
    ss <- rss(small) - rss(big); df <- big$rank - small$rank
    f <- (ss / df) / msr
    list(term = term, ss = ss, df = df, f = f, p = pf(f, df, dfr, lower.tail = FALSE))
  }
  list(row("a", lm(y ~ b), add), row("b", lm(y ~ a), add), row("a:b", add, full),
       list(term = "Residuals", ss = rss(full), df = dfr, f = NA, p = NA))
}

two_way_case <- function(name, data, y, a, b, drop = NULL) {
  d <- ds(data)
  if (!is.null(drop)) d <- d[-drop, ]
  d <- d[complete.cases(d[c(y, a, b)]), ]
  A <- fac(d[[a]]); B <- fac(d[[b]]); Y <- d[[y]]
  m <- lm(Y ~ A * B)
  rank_deficient <- any(is.na(coef(m)))
  effects <- if (rank_deficient) type2_by_comparison(Y, A, B) else anova_rows(Anova(m, type = 2))
  ps <- sapply(effects[1:3], function(r) r$p)
  sig <- any(ps < 0.05, na.rm = TRUE)
  tables <- list()
  if (sig) {
    tables[[1]] <- tukey_fit_rows(a, Y, A, B, "A")
    tables[[2]] <- tukey_fit_rows(b, Y, A, B, "B")
    for (l in unique(lab(d[[b]]))) {
      s <- lab(d[[b]]) == l
      if (length(unique(A[s])) > 1) tables[[length(tables) + 1]] <- tukey_rows(sprintf("%s within %s = %s", a, b, l), Y[s], A[s])
    }
    for (l in unique(lab(d[[a]]))) {
      s <- lab(d[[a]]) == l
      if (length(unique(B[s])) > 1) tables[[length(tables) + 1]] <- tukey_rows(sprintf("%s within %s = %s", b, a, l), Y[s], B[s])
    }
  }
  call <- if (rank_deficient)
    sprintf("type II by comparison of lm fits (anova(lm(%s ~ B), lm(%s ~ A + B)) and so on; interaction and residual rows as anova(lm(%s ~ A * B))); main effects TukeyHSD(aov(%s ~ A * B), which = \"A\" or \"B\"), simple effects TukeyHSD(aov(%s ~ g)) per table", y, y, y, y, y)
  else sprintf("car::Anova(lm(%s ~ factor(%s) * factor(%s)), type = 2); main effects TukeyHSD(aov(%s ~ A * B), which = \"A\" or \"B\"), simple effects TukeyHSD(aov(%s ~ g), conf.level = 0.95) per table", y, a, b, y, y)
  res <- list(name = name, call = call, dataset = data, y = y, a = a, b = b,
              dropped_rows = if (is.null(drop)) list() else drop, n = length(Y),
              rank_deficient = rank_deficient, effects = effects, significant = sig,
              r_squared = summary(m)$r.squared, residual_sd = summary(m)$sigma,
              cells = cell_rows(Y, A, B), tables = tables)
  if (rank_deficient) res$anova_lm <- anova_rows(anova(m))
  res
}

ancova_case <- function(name, data, dv, group, cov) {
  d <- ds(data)
  d <- d[complete.cases(d[c(dv, group, cov)]), ]
  G <- fac(d[[group]]); Y <- d[[dv]]; X <- d[[cov]]
  mi <- lm(Y ~ G * X)
  ai <- Anova(mi, type = 2)
  m <- lm(Y ~ G + X)
  a <- Anova(m, type = 2)
  sh <- shapiro.test(residuals(m))
  first_order <- factor(lab(d[[group]]), levels = unique(lab(d[[group]])))
  lev <- leveneTest(Y ~ first_order, center = median)
  F <- a["G", "F value"]; df_num <- a["G", "Df"]; df_res <- df.residual(m)
  f <- min(sqrt(F * df_num / df_res), 50)
  power <- pwr.f2.test(u = df_num, v = df_res, f2 = f^2)$power
  needed <- NA; extra <- NA
  if (power < 0.8) {
    needed <- pwr.f2.test(u = df_num, f2 = max(f, 0.01)^2, power = 0.8)$v
    extra <- max(0, needed + length(coef(m)) - length(Y))
  }
  em <- emmeans(m, ~G)
  pr <- summary(pairs(em, adjust = "none", reverse = FALSE))
  k <- nlevels(G); mm <- k * (k - 1) / 2
  crit <- qt(1 - (0.05 / mm) / 2, floor(df_res))
  lv <- levels(G)
  g1 <- c(); g2 <- c()
  for (i in 1:(k - 1)) for (j in (i + 1):k) { g1 <- c(g1, lv[i]); g2 <- c(g2, lv[j]) }
  groups <- lapply(lv, function(l) {
    v <- Y[G == l]; n <- length(v); s <- sd(v); se <- s / sqrt(n); h <- qt(0.975, n - 1) * se
    list(group = l, n = n, mean = mean(v), sd = s, se = se, lower = mean(v) - h, upper = mean(v) + h)
  })
  list(name = name, dataset = data, dv = dv, group = group, cov = cov, n = length(Y),
       call = sprintf(paste0("car::Anova(lm(%s ~ factor(%s) + %s), type = 2); interaction p from car::Anova(lm(%s ~ factor(%s) * %s), type = 2); ",
                             "shapiro.test(residuals(main model)); car::leveneTest(center = median); ",
                             "pwr.f2.test(u, v, f2 = f^2); emmeans(m, ~ %s) with pairs(adjust = 'none'), Bonferroni by hand"),
                      dv, group, cov, dv, group, cov, group),
       effects = anova_rows(a), interaction_p = ai["G:X", "Pr(>F)"],
       shapiro_w = unname(sh$statistic), shapiro_p = sh$p.value,
       levene_statistic = lev[1, "F value"], levene_p = lev[1, "Pr(>F)"],
       df_num = df_num, df_resid = df_res, effect_size = f, power = power,
       needed_df = needed, additional_n = extra, coefficients = length(coef(m)),
       r_squared = summary(m)$r.squared,
       adjusted_means = setNames(as.list(summary(em)$emmean), lv),
       contrasts = list(group1 = g1, group2 = g2, estimate = pr$estimate, se = pr$SE, t = pr$t.ratio,
                        raw_p = pr$p.value, p = pmin(1, pr$p.value * mm),
                        lower = pr$estimate - crit * pr$SE, upper = pr$estimate + crit * pr$SE),
       groups = groups)
}

out$two_way <- list(
  two_way_case("toothgrowth", "ToothGrowth", "len", "supp", "dose"),
  two_way_case("toothgrowth_unbalanced", "ToothGrowth", "len", "supp", "dose", drop = c(1, 2, 3, 15, 31, 44, 45, 60)),
  two_way_case("warpbreaks", "warpbreaks", "breaks", "wool", "tension"),
  two_way_case("mtcars_unbalanced", "mtcars", "mpg", "cyl", "am"),
  two_way_case("mtcars_empty_cell", "mtcars", "mpg", "cyl", "gear"),
  # two cells empty: the interaction has no degrees of freedom left
  two_way_case("mtcars_interaction_without_df", "mtcars", "qsec", "am", "gear"),
  # rows with a missing pulse or unit system are left out; no term is significant
  two_way_case("survey_not_significant", "survey", "Pulse", "Fold", "M.I"))
out$ancova <- list(
  ancova_case("mtcars_cyl_wt", "mtcars", "mpg", "cyl", "wt"),
  ancova_case("toothgrowth_supp_dose", "ToothGrowth", "len", "supp", "dose"),
  ancova_case("mtcars_am_drat", "mtcars", "qsec", "am", "drat"))

writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, pretty = TRUE, na = "null"),
           "tests/data/stats/factorial_reference.json")
