#!/usr/bin/env Rscript
# Reference values for the contingency and two-sample tests (src/stats/contingency_test,
# src/stats/two_sample_tests, src/analysis/two_sample_analyses), written to
# tests/data/stats/two_sample_reference.json. Every entry names the R call that produced it.
# Run from the repository root:  Rscript tools/r-reference/two_sample.R
# Needs r-base-core, r-cran-pwr and r-cran-jsonlite.
suppressPackageStartupMessages({
  library(jsonlite)
  library(pwr)
})

out <- list(
  generated_by = "tools/r-reference/two_sample.R",
  r_version = R.version.string,
  pwr_version = as.character(packageVersion("pwr"))
)

rnd <- function(x) signif(x, 9)
# The data files as the program reads them: empty cells are missing.
dataset <- function(name) {
  read.csv(file.path("tests/data/datasets", paste0(name, ".csv")), na.strings = c("", "NA"))
}
has_ties <- function(x) length(x) != length(unique(x))
quiet <- function(expr) suppressWarnings(expr)

# --- Chi-squared test of independence ----------------------------------------------------------
chisq_case <- function(tab, correct, what) {
  r <- quiet(chisq.test(tab, correct = correct))
  list(call = sprintf("chisq.test(%s, correct = %s)", what, correct),
       table = unname(lapply(seq_len(nrow(tab)), function(i) as.numeric(tab[i, ]))),
       correct = correct,
       statistic = unname(r$statistic), df = unname(r$parameter), p = r$p.value,
       expected = unname(lapply(seq_len(nrow(tab)), function(i) as.numeric(r$expected[i, ]))))
}
set.seed(101)
chisq <- list()
tables <- list(
  list(m = matrix(c(12, 5, 7, 9), 2), what = "matrix(c(12, 5, 7, 9), 2)"),
  list(m = matrix(c(3, 1, 1, 3), 2), what = "matrix(c(3, 1, 1, 3), 2)"),
  list(m = matrix(c(20, 15, 30, 10, 25, 12), 2), what = "matrix(c(20, 15, 30, 10, 25, 12), 2)"),
  list(m = matrix(c(5, 8, 2, 9, 4, 6, 7, 3, 1, 6, 8, 5), 3),
       what = "matrix(c(5, 8, 2, 9, 4, 6, 7, 3, 1, 6, 8, 5), 3)")
)
for (t in tables) for (correct in c(TRUE, FALSE)) chisq[[length(chisq) + 1]] <- chisq_case(t$m, correct, t$what)
for (k in 1:4) {
  m <- matrix(rpois(12, 15), 3)
  chisq[[length(chisq) + 1]] <- chisq_case(m, TRUE, "matrix(rpois(12, 15), 3)")
}
out$chisq <- chisq

# --- Welch and paired t tests ------------------------------------------------------------------
set.seed(202)
welch <- list()
for (k in 1:6) {
  x <- rnd(rnorm(sample(2:40, 1), 10, runif(1, 0.5, 4)))
  y <- rnd(rnorm(sample(2:40, 1), 11, runif(1, 0.5, 4)))
  r <- t.test(x, y, var.equal = FALSE)
  welch[[k]] <- list(call = "t.test(x, y, var.equal = FALSE)", x = x, y = y,
                     t = unname(r$statistic), df = unname(r$parameter), p = r$p.value)
}
out$welch <- welch
paired <- list()
for (k in 1:5) {
  n <- sample(2:30, 1)
  x <- rnd(rnorm(n, 5, 2))
  y <- rnd(x + rnorm(n, 0.5, 1))
  r <- t.test(x, y, paired = TRUE)
  paired[[k]] <- list(call = "t.test(x, y, paired = TRUE)", x = x, y = y,
                      t = unname(r$statistic), df = unname(r$parameter), p = r$p.value)
}
out$paired_t <- paired

# --- Mann-Whitney U (R's W) --------------------------------------------------------------------
set.seed(303)
mw_case <- function(x, y) {
  r <- quiet(wilcox.test(x, y))
  list(call = "wilcox.test(x, y)", x = x, y = y, W = unname(r$statistic), p = r$p.value,
       exact = length(x) < 50 && length(y) < 50 && !has_ties(c(x, y)))
}
mw <- list()
for (n in list(c(3, 4), c(8, 9), c(12, 7), c(49, 49), c(49, 50), c(30, 45)))
  mw[[length(mw) + 1]] <- mw_case(rnd(rnorm(n[1])), rnd(rnorm(n[2], 0.4)))
for (n in list(c(10, 12), c(25, 30), c(60, 55)))  # ties: normal approximation
  mw[[length(mw) + 1]] <- mw_case(round(rnorm(n[1], 5, 2)), round(rnorm(n[2], 6, 2)))
mw[[length(mw) + 1]] <- mw_case(c(1, 2, 3), c(4, 5, 6))
mw[[length(mw) + 1]] <- mw_case(c(4, 5, 6), c(1, 2, 3))
out$mann_whitney <- mw

# --- Wilcoxon signed-rank (R's V of x - y) -----------------------------------------------------
set.seed(404)
sr_case <- function(x, y) {
  r <- quiet(wilcox.test(x, y, paired = TRUE))
  d <- x - y
  nz <- d[d != 0]
  list(call = "wilcox.test(x, y, paired = TRUE)", x = x, y = y, V = unname(r$statistic),
       p = r$p.value, exact = length(nz) < 50 && !has_ties(abs(nz)) && all(d != 0))
}
sr <- list()
for (n in c(3, 6, 10, 20, 49, 50, 70)) {
  x <- rnd(rnorm(n, 5))
  sr[[length(sr) + 1]] <- sr_case(x, rnd(x + rnorm(n, 0.3)))
}
for (n in c(12, 40)) {  # ties and zeros: normal approximation
  x <- round(rnorm(n, 10, 3))
  sr[[length(sr) + 1]] <- sr_case(x, round(x + rnorm(n, 0.5, 2)))
}
out$signed_rank <- sr

# --- Whole analyses on the data sets -----------------------------------------------------------
# Power and sample sizes with pwr; sample sizes solved with a tight tolerance (pwr's own uniroot
# default stops at about 1e-4).
t2n_power <- function(n1, n2, d) pwr.t2n.test(n1 = n1, n2 = n2, d = d)$power
t2n_additional <- function(n1, n2, d) {
  ratio <- n2 / n1
  n <- uniroot(function(m) t2n_power(m, ratio * m, d) - 0.8, c(2 + 1e-10, 1e9), tol = 1e-12,
               extendInt = "upX")$root
  max(0, n * (1 + ratio) - (n1 + n2))
}
paired_power <- function(n, d) pwr.t.test(n = n, d = d, type = "paired")$power
paired_additional <- function(n, d) {
  m <- uniroot(function(m) paired_power(m, d) - 0.8, c(2 + 1e-10, 1e9), tol = 1e-12,
               extendInt = "upX")$root
  max(0, m - n)
}
cohens_d_pooled <- function(a, b) {
  sp <- sqrt(((length(a) - 1) * var(a) + (length(b) - 1) * var(b)) / (length(a) + length(b) - 2))
  min(abs(mean(a) - mean(b)) / sp, 50)
}
group_stats <- function(x) {
  ci <- t.test(x)$conf.int
  list(n = length(x), mean = mean(x), sd = sd(x), se = sd(x) / sqrt(length(x)),
       ci_lower = ci[1], ci_upper = ci[2])
}
median_stats <- function(x) {
  q <- quantile(x, c(0.25, 0.5, 0.75), type = 7, names = FALSE)
  list(n = length(x), median = q[2], iqr = q[3] - q[1])
}
# Groups in order of first appearance, rows with a missing group or value left out.
split_first <- function(g, y) {
  keep <- !is.na(g)
  g <- g[keep]
  y <- y[keep]
  lv <- unique(g)
  list(levels = lv, a = y[g == lv[1] & !is.na(y)], b = y[g == lv[2] & !is.na(y)])
}

analyses <- list()

chi_analysis <- function(name, data, v1, v2) {
  tab <- table(data[[v1]], data[[v2]])
  r <- quiet(chisq.test(tab))
  r0 <- quiet(chisq.test(tab, correct = FALSE))
  N <- sum(tab)
  w <- sqrt(unname(r0$statistic) / N)
  df <- unname(r$parameter)
  power <- pwr.chisq.test(w = w, N = N, df = df)$power
  chi_power <- function(n) pwr.chisq.test(w = w, N = n, df = df)$power
  add <- if (power < 0.8) {
    max(0, uniroot(function(n) chi_power(n) - 0.8, c(1 + 1e-10, 1e9), tol = 1e-12,
                   extendInt = "upX")$root - N)
  } else 0
  list(call = sprintf("chisq.test(table(%s$%s, %s$%s)); w from correct = FALSE; pwr.chisq.test(w, N, df)",
                      name, v1, name, v2),
       statistic = unname(r$statistic), statistic_uncorrected = unname(r0$statistic), df = df,
       p = r$p.value, n = N, cohens_w = w, power = power, additional_n = add,
       rows = rownames(tab), cols = colnames(tab),
       counts = unname(lapply(seq_len(nrow(tab)), function(i) as.numeric(tab[i, ]))))
}
mtcars_d <- dataset("mtcars")
survey_d <- dataset("survey")
analyses$chi_mtcars_am_vs <- chi_analysis("mtcars", mtcars_d, "am", "vs")
analyses$chi_mtcars_cyl_gear <- chi_analysis("mtcars", mtcars_d, "cyl", "gear")
analyses$chi_survey_sex_smoke <- chi_analysis("survey", survey_d, "Sex", "Smoke")

t_analysis <- function(call, g, y) {
  s <- split_first(g, y)
  r <- t.test(s$a, s$b, var.equal = FALSE)
  d <- cohens_d_pooled(s$a, s$b)
  n1 <- length(s$a); n2 <- length(s$b)
  power <- t2n_power(n1, n2, d)
  list(call = paste0("t.test(a, b, var.equal = FALSE) with ", call,
                     "; pwr.t2n.test(n1, n2, d) and its root for power 0.8 at n2 / n1 fixed"),
       levels = as.character(s$levels), statistic = unname(r$statistic), df = unname(r$parameter),
       p = r$p.value, cohens_d = d, power = power,
       additional_n = if (power < 0.8) t2n_additional(n1, n2, d) else 0,
       groups = list(group_stats(s$a), group_stats(s$b)))
}
tooth <- dataset("ToothGrowth")
analyses$t_tooth_len_supp <- t_analysis("ToothGrowth: len by supp", tooth$supp, tooth$len)
analyses$t_mtcars_mpg_am <- t_analysis("mtcars: mpg by am", mtcars_d$am, mtcars_d$mpg)
analyses$t_survey_height_sex <- t_analysis("survey: Height by Sex", survey_d$Sex, survey_d$Height)

mw_analysis <- function(call, g, y) {
  s <- split_first(g, y)
  r <- quiet(wilcox.test(s$a, s$b))
  n1 <- length(s$a); n2 <- length(s$b)
  d <- cohens_d_pooled(s$a, s$b)
  power <- t2n_power(n1, n2, d)
  W <- unname(r$statistic)
  list(call = paste0("wilcox.test(a, b) with ", call, "; rank-biserial 2W/(n1 n2) - 1"),
       levels = as.character(s$levels), statistic = W, p = r$p.value,
       exact = n1 < 50 && n2 < 50 && !has_ties(c(s$a, s$b)),
       rank_biserial = 2 * W / (n1 * n2) - 1, cohens_d = d, power = power,
       additional_n = if (power < 0.8) t2n_additional(n1, n2, d) else 0,
       groups = list(median_stats(s$a), median_stats(s$b)))
}
analyses$mw_tooth_len_supp <- mw_analysis("ToothGrowth: len by supp", tooth$supp, tooth$len)
analyses$mw_mtcars_mpg_am <- mw_analysis("mtcars: mpg by am", mtcars_d$am, mtcars_d$mpg)
analyses$mw_survey_height_sex <- mw_analysis("survey: Height by Sex", survey_d$Sex, survey_d$Height)

paired_analysis <- function(call, before, after, m = 1) {
  r <- t.test(before, after, paired = TRUE)
  d <- before - after  # the difference t.test estimates
  eff <- max(-50, min(50, mean(d) / sd(d)))
  n <- length(d)
  power <- paired_power(n, eff)
  list(call = paste0("t.test(before, after, paired = TRUE) with ", call,
                     "; pwr.t.test(n, d, type = 'paired')"),
       statistic = unname(r$statistic), df = unname(r$parameter), raw_p = r$p.value,
       p = min(1, r$p.value * m), cohens_d = eff, power = power,
       additional_n = if (power < 0.8) paired_additional(n, eff) else 0,
       groups = list(group_stats(before), group_stats(after)))
}
sleep_d <- dataset("sleep")
sleep_d <- sleep_d[order(sleep_d$ID), ]
s1 <- sleep_d$extra[sleep_d$group == 1]
s2 <- sleep_d$extra[sleep_d$group == 2]
analyses$paired_sleep <- paired_analysis("sleep: extra at group 1 and 2 by ID", s1, s2)
analyses$paired_sleep_m3 <- paired_analysis("sleep: extra at group 1 and 2 by ID, p times 3", s1, s2, 3)

wilcoxon_analysis <- function(call, before, after) {
  r <- quiet(wilcox.test(before, after, paired = TRUE))
  d <- before - after  # the differences wilcox.test ranks, as the paired t test's d
  nz <- d[d != 0]
  rk <- rank(abs(nz))
  rp <- sum(rk[nz > 0]); rm <- sum(rk[nz < 0])
  dz <- if (sd(d) > 0) max(-50, min(50, mean(d) / sd(d))) else 0
  n <- length(d)
  power <- paired_power(n, dz)
  list(call = paste0("wilcox.test(before, after, paired = TRUE) with ", call,
                     "; matched-pairs r by rank(abs(d)); pwr.t.test(n, dz, type = 'paired')"),
       statistic = unname(r$statistic), p = r$p.value, nonzero = length(nz),
       exact = length(nz) < 50 && !has_ties(abs(nz)) && all(d != 0),
       rank_biserial = (rp - rm) / (rp + rm), cohens_dz = dz, power = power,
       additional_n = if (power < 0.8) paired_additional(n, dz) else 0,
       groups = list(median_stats(before), median_stats(after)))
}
analyses$wilcoxon_sleep <- wilcoxon_analysis("sleep: extra at group 1 and 2 by ID", s1, s2)
# Small hand-made pairs without ties or zeros: the exact branch.
hb <- c(1.1, 2.3, 3.2, 4.8, 5.1, 6.6, 7.4)
ha <- c(1.9, 2.0, 4.5, 6.0, 5.2, 8.3, 7.0)
analyses$wilcoxon_exact <- wilcoxon_analysis("before = c(1.1, 2.3, 3.2, 4.8, 5.1, 6.6, 7.4), after = c(1.9, 2.0, 4.5, 6.0, 5.2, 8.3, 7.0)", hb, ha)
analyses$wilcoxon_exact$before <- hb
analyses$wilcoxon_exact$after <- ha
mwa <- c(3.1, 4.7, 2.2, 5.9, 4.1)
mwb <- c(6.3, 5.0, 7.8, 6.9, 4.4, 8.2)
analyses$mw_exact <- mw_analysis("a = c(3.1, 4.7, 2.2, 5.9, 4.1), b = c(6.3, 5.0, 7.8, 6.9, 4.4, 8.2)",
                                 rep(c("a", "b"), c(5, 6)), c(mwa, mwb))
analyses$mw_exact$a <- mwa
analyses$mw_exact$b <- mwb
# Pairs whose paired t p lies between 0.05 / 3 and 0.05: significant alone, not after the
# paired tests' own Bonferroni option with m = 3.
bb <- c(10.2, 11.5, 9.8, 12.1, 10.9, 11.3, 9.5, 12.4)
ba <- rnd(bb + c(0.9, 0.2, 1.4, -0.3, 1.1, 0.6, 0.1, 1.3))
analyses$paired_bonferroni <- paired_analysis(
  "before = c(10.2, 11.5, 9.8, 12.1, 10.9, 11.3, 9.5, 12.4), after as listed, p times 3", bb, ba, 3)
analyses$paired_bonferroni$before <- bb
analyses$paired_bonferroni$after <- ba
out$analyses <- analyses

writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, na = "null"),
           "tests/data/stats/two_sample_reference.json")
cat("wrote tests/data/stats/two_sample_reference.json\n")
