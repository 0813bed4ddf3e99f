#!/usr/bin/env Rscript
# Reference values for the k-group tests (one-way ANOVA, Levene, Kruskal-Wallis with Dunn's
# test and Hodges-Lehmann intervals, repeated-measures ANOVA, Friedman with Wilcoxon pairs,
# p-value adjustment), written to tests/data/stats/k_group_reference.json. Also writes the
# repeated-design fixtures tests/data/stats/k_group_*.csv. Every value names its R call.
# Run from the repository root:  Rscript tools/r-reference/k_group.R
# Needs r-base-core, r-cran-car, r-cran-pwr and r-cran-jsonlite.
suppressPackageStartupMessages({
  library(jsonlite)
  library(car)
  library(pwr)
})

out <- list(generated_by = "tools/r-reference/k_group.R", r_version = R.version.string,
            car_version = as.character(packageVersion("car")),
            pwr_version = as.character(packageVersion("pwr")))
ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")))
# Group labels as the program writes them, ordered by their bytes (not the locale's collation).
csort <- function(x) sort(x, method = "radix")

# Sample size that reaches power 0.8, solved tightly (pwr's own uniroot tolerance is ~1e-4).
anova_needed_N <- function(k, f)
  uniroot(function(N) pwr.anova.test(k = k, n = N / k, f = f)$power - 0.8,
          c(k * (2 + 1e-10), 1e7), tol = 1e-12)$root
f2_needed_v <- function(u, f)
  uniroot(function(v) pwr.f2.test(u = u, v = v, f2 = f^2)$power - 0.8, c(1 + 1e-10, 1e7),
          tol = 1e-12)$root

# Per group: n, mean, sd and the 95 % t interval of the mean.
group_stats <- function(y, g, labels) lapply(labels, function(l) {
  x <- y[g == l]
  ci <- t.test(x)$conf.int
  list(group = as.character(l), n = length(x), mean = mean(x), sd = sd(x),
       se = sd(x) / sqrt(length(x)), lower = ci[1], upper = ci[2])
})
group_stats_call <- "mean(x), sd(x), sd(x) / sqrt(n), t.test(x)$conf.int per group"

# --- One-way ANOVA ---------------------------------------------------------------------------
anova_case <- function(dataset, response, group) {
  d <- ds(dataset)
  d <- d[!is.na(d[[group]]) & !is.na(d[[response]]), ]
  y <- d[[response]]
  g <- factor(as.character(d[[group]]))
  fit <- anova(lm(y ~ g))
  lev <- leveneTest(y ~ g, center = median)
  k <- nlevels(g); N <- length(y)
  F <- fit[1, "F value"]
  f <- sqrt(F * (k - 1) / (N - k))
  power <- pwr.anova.test(k = k, n = N / k, f = f)$power
  labels <- csort(levels(g))
  pairs <- list()
  m <- k * (k - 1) / 2
  raw <- c()
  for (i in seq_len(k - 1)) for (j in (i + 1):k) {
    a <- y[g == labels[i]]; b <- y[g == labels[j]]
    tt <- t.test(a, b, conf.level = 1 - 0.05 / m)
    raw <- c(raw, tt$p.value)
    pairs[[length(pairs) + 1]] <- list(group1 = labels[i], group2 = labels[j],
      mean_diff = mean(a) - mean(b), se = tt$stderr, lower = tt$conf.int[1],
      upper = tt$conf.int[2], raw_p = tt$p.value)
  }
  equal <- lev[1, "Pr(>F)"] >= 0.05
  adj <- if (equal) p.adjust(raw, "bonferroni") else 1 - (1 - raw)^m
  for (i in seq_along(pairs)) pairs[[i]]$p_adjusted <- adj[i]
  list(dataset = dataset, response = response, group = group,
       call = "anova(lm(y ~ factor(as.character(g))))",
       ss_between = fit[1, "Sum Sq"], ss_within = fit[2, "Sum Sq"],
       df_between = fit[1, "Df"], df_within = fit[2, "Df"],
       ms_between = fit[1, "Mean Sq"], ms_within = fit[2, "Mean Sq"], F = F,
       p = fit[1, "Pr(>F)"],
       levene_call = "car::leveneTest(y ~ g, center = median)",
       levene_F = lev[1, "F value"], levene_p = lev[1, "Pr(>F)"],
       cohens_f = f,
       power_call = "pwr.anova.test(k = k, n = N / k, f = sqrt(F (k - 1) / (N - k)))$power",
       power = power,
       needed_N_call = "uniroot(function(N) pwr.anova.test(k, N / k, f)$power - 0.8, tol = 1e-12)",
       needed_N = if (power < 0.8) anova_needed_N(k, f) else NA,
       pairs_call = paste("t.test(a, b, conf.level = 1 - 0.05 / m) per pair;",
                          "p.adjust(raw, 'bonferroni') or 1 - (1 - raw)^m (Sidak)"),
       pairs = pairs, N = N, k = k,
       groups_call = group_stats_call, groups = group_stats(y, as.character(g), labels))
}
out$anova <- list(anova_case("PlantGrowth", "weight", "group"),
                  anova_case("InsectSprays", "count", "spray"),
                  anova_case("chickwts", "weight", "feed"),
                  anova_case("warpbreaks", "breaks", "tension"),
                  anova_case("airquality", "Ozone", "Month"))

# --- Kruskal-Wallis, Dunn, Hodges-Lehmann ----------------------------------------------------
hl <- function(a, b, conf) {
  D <- sort(as.vector(outer(a, b, "-")))
  n1 <- length(a); n2 <- length(b)
  z <- qnorm(1 - (1 - conf) / 2)
  kk <- floor(n1 * n2 / 2 - z * sqrt(n1 * n2 * (n1 + n2 + 1) / 12))
  c(median(D), D[kk + 1], D[n1 * n2 - kk])
}
kruskal_case <- function(dataset, response, group) {
  d <- ds(dataset)
  d <- d[!is.na(d[[group]]) & !is.na(d[[response]]), ]
  y <- d[[response]]; g <- d[[group]]
  kt <- kruskal.test(y, factor(g))
  labels <- if (is.numeric(g)) sort(unique(g)) else csort(unique(g))
  k <- length(labels); N <- length(y)
  r <- rank(y)
  ties <- table(y)
  var <- N * (N + 1) / 12 - sum(ties^3 - ties) / (12 * (N - 1))
  m <- k * (k - 1) / 2
  pairs <- list()
  for (i in seq_len(k - 1)) for (j in (i + 1):k) {
    a <- y[g == labels[i]]; b <- y[g == labels[j]]
    z <- (mean(r[g == labels[i]]) - mean(r[g == labels[j]])) /
      sqrt(var * (1 / length(a) + 1 / length(b)))
    h <- hl(a, b, 1 - 0.05 / m)
    pairs[[length(pairs) + 1]] <- list(group1 = as.character(labels[i]),
      group2 = as.character(labels[j]), z = z, p = 2 * pnorm(-abs(z)),
      p_adjusted = min(1, 2 * pnorm(-abs(z)) * m),
      hl_estimate = h[1], hl_lower = h[2], hl_upper = h[3])
  }
  H <- unname(kt$statistic)
  eta2 <- if (N > k) min(max((H - k + 1) / (N - k), 0), 0.999999) else 0
  f <- sqrt(eta2 / (1 - eta2))
  power <- pwr.anova.test(k = k, n = N / k, f = f)$power
  list(dataset = dataset, response = response, group = group,
       call = "kruskal.test(y, factor(g))", H = H, df = unname(kt$parameter), p = kt$p.value,
       eta_squared = eta2, effect_size = f,
       power_call = "pwr.anova.test(k = k, n = N / k, f = f)$power", power = power,
       needed_N = if (power < 0.8) anova_needed_N(k, f) else NA,
       pairs_call = paste("Dunn by hand: z = (mean rank i - mean rank j) /",
         "sqrt((N (N + 1) / 12 - sum(t^3 - t) / (12 (N - 1))) (1/n_i + 1/n_j)),",
         "p = 2 pnorm(-|z|), min(1, p m); Hodges-Lehmann: sorted outer(a, b, '-'),",
         "median and order statistics floor(n1 n2 / 2 - z sqrt(n1 n2 (n1 + n2 + 1) / 12))"),
       pairs = pairs, N = N, k = k,
       groups_call = "median(x), quantile(x, 0.75, type = 7) - quantile(x, 0.25, type = 7)",
       groups = lapply(labels, function(l) { x <- y[g == l]
         list(group = as.character(l), n = length(x), median = median(x),
              iqr = unname(diff(quantile(x, c(0.25, 0.75), type = 7)))) }))
}
out$kruskal <- list(kruskal_case("InsectSprays", "count", "spray"),
                    kruskal_case("PlantGrowth", "weight", "group"),
                    kruskal_case("chickwts", "weight", "feed"),
                    kruskal_case("warpbreaks", "breaks", "tension"),
                    kruskal_case("airquality", "Ozone", "Month"))

# --- Repeated designs --------------------------------------------------------------------------
# friedman.test's own example (rounding first base), with ties within subjects.
RoundingTimes <- matrix(c(5.40, 5.50, 5.55, 5.85, 5.70, 5.75, 5.20, 5.60, 5.50, 5.55, 5.50, 5.40,
                          5.90, 5.85, 5.70, 5.45, 5.55, 5.60, 5.40, 5.40, 5.35, 5.45, 5.50, 5.35,
                          5.25, 5.15, 5.00, 5.85, 5.80, 5.70, 5.25, 5.20, 5.10, 5.65, 5.55, 5.45,
                          5.60, 5.35, 5.45, 5.05, 5.00, 4.95, 5.50, 5.50, 5.40, 5.45, 5.55, 5.50,
                          5.55, 5.55, 5.35, 5.45, 5.50, 5.55, 5.50, 5.45, 5.25, 5.65, 5.60, 5.40,
                          5.70, 5.65, 5.55, 6.30, 6.30, 6.25),
                        nrow = 22, byrow = TRUE,
                        dimnames = list(1:22, c("Round Out", "Narrow Angle", "Wide Angle")))
# A weak design: five subjects, a small condition effect, one missing value (subject s3 at T2).
set.seed(42)
weak <- matrix(round(rnorm(18, 10, 2), 2), nrow = 6,
               dimnames = list(paste0("s", 1:6), c("T1", "T2", "T3")))
weak["s3", "T2"] <- NA

long_of <- function(mat) {
  data.frame(Subject = rep(rownames(mat), times = ncol(mat)),
             Condition = rep(colnames(mat), each = nrow(mat)),
             Value = as.vector(mat))
}
write.csv(long_of(RoundingTimes), "tests/data/stats/k_group_rounding.csv", row.names = FALSE,
          na = "")
write.csv(long_of(weak), "tests/data/stats/k_group_weak.csv", row.names = FALSE, na = "")

rm_case <- function(name, mat) {
  mat <- mat[complete.cases(mat), , drop = FALSE]
  d <- long_of(mat)
  d$Subject <- factor(d$Subject); d$Condition <- factor(d$Condition)
  s <- summary(aov(Value ~ Condition + Error(Subject / Condition), data = d))
  tab <- s[["Error: Subject:Condition"]][[1]]
  F <- tab[1, "F value"]; u <- tab[1, "Df"]; v <- tab[2, "Df"]
  f <- sqrt(F * u / v)
  power <- pwr.f2.test(u = u, v = v, f2 = f^2)$power
  # With three or more conditions and Mauchly's test rejecting sphericity, the Greenhouse-Geisser
  # corrected test decides, and the power is that of the noncentral F on its df (both scaled by
  # epsilon), with the same lambda = f^2 (u + v + 1) as pwr.f2.test, taken on the corrected df.
  gg <- NULL
  if (ncol(mat) >= 3) {
    cond <- factor(colnames(mat), levels = colnames(mat))
    sph <- suppressWarnings(summary(Anova(lm(mat ~ 1), idata = data.frame(cond = cond), idesign = ~cond,
                                          type = 3), multivariate = FALSE))
    if (sph$sphericity.tests["cond", "p-value"] < 0.05) {
      eps <- sph$pval.adjustments["cond", "GG eps"]
      gu <- eps * u; gv <- eps * v
      gg <- list(power_df_num = gu, power_df_den = gv,
                 power = 1 - pf(qf(0.95, gu, gv), gu, gv, ncp = f^2 * (gu + gv + 1)))
    }
  }
  # The conditions in the order of the columns, as the long file lists them.
  cols <- colnames(mat)
  pairs <- list(); raw <- c()
  m <- length(cols) * (length(cols) - 1) / 2
  for (i in seq_len(length(cols) - 1)) for (j in (i + 1):length(cols)) {
    dd <- mat[, cols[i]] - mat[, cols[j]]
    p <- t.test(mat[, cols[i]], mat[, cols[j]], paired = TRUE)$p.value
    raw <- c(raw, p)
    se <- sd(dd) / sqrt(length(dd))
    fac <- qt(1 - (0.05 / m) / 2, length(dd) - 1)
    pairs[[length(pairs) + 1]] <- list(group1 = cols[i], group2 = cols[j], mean_diff = mean(dd),
      se = se, lower = mean(dd) - fac * se, upper = mean(dd) + fac * se, raw_p = p)
  }
  adj <- p.adjust(raw, "holm")
  for (i in seq_along(pairs)) pairs[[i]]$p_adjusted <- adj[i]
  needed_v <- if (power < 0.8) f2_needed_v(u, f) else NA
  list(name = name, call = "summary(aov(Value ~ Condition + Error(Subject / Condition)))",
       ss_condition = tab[1, "Sum Sq"], ss_error = tab[2, "Sum Sq"],
       ss_subject = s[["Error: Subject"]][[1]][1, "Sum Sq"],
       F = F, df_num = u, df_den = v, p = tab[1, "Pr(>F)"], effect_size = f,
       power_call = "pwr.f2.test(u = df_num, v = df_den, f2 = f^2)$power", power = power,
       gg_power_call = paste("GG eps of summary(car::Anova(lm(mat ~ 1), idata, idesign = ~cond, type = 3));",
                             "1 - pf(qf(0.95, eps u, eps v), eps u, eps v, ncp = f^2 (eps u + eps v + 1))",
                             "when Mauchly's p < 0.05"),
       gg_power = if (is.null(gg)) NA else gg$power,
       gg_power_df_num = if (is.null(gg)) NA else gg$power_df_num,
       gg_power_df_den = if (is.null(gg)) NA else gg$power_df_den,
       needed_v_call = "uniroot(function(v) pwr.f2.test(u, v, f2 = f^2)$power - 0.8, tol = 1e-12)",
       needed_v = needed_v,
       recommended_subjects = if (power < 0.8) max(ceiling(needed_v / u + 1), nrow(mat)) else NA,
       pairs_call = paste("t.test(c1, c2, paired = TRUE)$p.value (rows read c1 - c2); p.adjust(raw, 'holm');",
                          "mean(d) -/+ qt(1 - (0.05 / m) / 2, n - 1) sd(d) / sqrt(n)"),
       pairs = pairs, subjects = nrow(mat),
       groups_call = group_stats_call,
       groups = group_stats(as.vector(mat), rep(colnames(mat), each = nrow(mat)), cols))
}
out$repeated <- list(rm_case("rounding", RoundingTimes), rm_case("weak", weak))

friedman_case <- function(name, mat) {
  mat <- mat[complete.cases(mat), , drop = FALSE]
  ft <- friedman.test(mat)
  cols <- colnames(mat)
  if (!is.numeric(type.convert(cols, as.is = TRUE))) cols <- csort(cols) else
    cols <- as.character(sort(as.numeric(cols)))
  pairs <- list(); raw <- c()
  for (i in seq_len(length(cols) - 1)) for (j in (i + 1):length(cols)) {
    p <- suppressWarnings(wilcox.test(mat[, cols[i]], mat[, cols[j]], paired = TRUE)$p.value)
    raw <- c(raw, p)
    pairs[[length(pairs) + 1]] <- list(group1 = cols[i], group2 = cols[j], raw_p = p)
  }
  adj <- p.adjust(raw, "holm")
  for (i in seq_along(pairs)) pairs[[i]]$p_adjusted <- adj[i]
  list(name = name, call = "friedman.test(mat)", statistic = unname(ft$statistic),
       df = unname(ft$parameter), p = ft$p.value,
       pairs_call = "wilcox.test(c1, c2, paired = TRUE)$p.value; p.adjust(raw, 'holm')",
       pairs = pairs, subjects = nrow(mat),
       groups_call = group_stats_call,
       groups = group_stats(as.vector(mat), rep(colnames(mat), each = nrow(mat)), cols))
}
# Conditions 1, 2 and 10, the first two identical in every subject: their Wilcoxon test has no
# p-value (every difference is zero).
base <- c(3.1, 4.7, 2.2, 5.9, 4.1, 3.3)
same <- cbind(`1` = base, `2` = base, `10` = base + c(1.5, 2.5, 0.5, 3.5, 1.0, 2.0))
rownames(same) <- paste0("p", 1:6)
write.csv(data.frame(Subject = rep(rownames(same), 3), Condition = rep(c(1, 2, 10), each = 6),
                     Value = as.vector(same)),
          "tests/data/stats/k_group_same_pair.csv", row.names = FALSE)
out$friedman <- list(friedman_case("rounding", RoundingTimes), friedman_case("weak", weak),
                     friedman_case("same_pair", same))

# --- p-value adjustment ------------------------------------------------------------------------
p <- c(0.01, NA, 0.04, 0.03, 0.2, 0.04, 0.0005)
m <- sum(!is.na(p))
out$p_adjust <- list(p = p,
  holm_call = "p.adjust(p, 'holm')", holm = p.adjust(p, "holm"),
  bonferroni_call = "p.adjust(p, 'bonferroni')", bonferroni = p.adjust(p, "bonferroni"),
  sidak_call = "1 - (1 - p)^sum(!is.na(p))", sidak = 1 - (1 - p)^m,
  holm_n10_call = "p.adjust(p, 'holm', n = 10)", holm_n10 = p.adjust(p, "holm", n = 10))

path <- "tests/data/stats/k_group_reference.json"
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, na = "null", pretty = TRUE), path)
cat("wrote", path, "\n")
