# Reference values of the post-hoc procedures (tests/data/stats/posthoc_reference.json).
# Run from the repository root: Rscript tools/r-reference/posthoc.R
# Each case carries its data (values and group texts, or the subject x condition table), so the
# tests need no other file. Pairs are (Group1, Group2) with Group1 before Group2 in byte order;
# differences are Group1 - Group2 for independent groups and Group2 - Group1 for conditions.
suppressMessages({
  library(jsonlite)
  library(multcomp)
})
Sys.setlocale("LC_COLLATE", "C")
alpha <- 0.05

# ---- independent groups ----

independent_case <- function(name, y, g) {
  g <- as.character(g)
  ok <- !is.na(y) & !is.na(g)
  y <- y[ok]; g <- g[ok]
  levels_all <- sort(unique(g))
  n_all <- table(factor(g, levels_all))
  reported <- levels_all[n_all >= 2]
  by <- split(y, factor(g, levels_all))
  N <- length(y); k <- length(levels_all)
  mse <- sum(sapply(by, function(v) sum((v - mean(v))^2))) / (N - k)
  pairs <- combn(reported, 2, simplify = FALSE)
  m <- length(pairs)
  row <- function(a, b, ...) c(list(g1 = a, g2 = b), list(...))
  out <- list()

  # Tukey's HSD on all complete rows, turned to Group1 - Group2.
  tk <- TukeyHSD(aov(y ~ factor(g, levels_all)), conf.level = 1 - alpha)[[1]]
  out$tukey <- lapply(pairs, function(p) {
    r <- tk[paste(p[2], p[1], sep = "-"), ]
    row(p[1], p[2], diff = -r[["diff"]], lower = -r[["upr"]], upper = -r[["lwr"]], p = r[["p adj"]])
  })
  # Scheffé by its formula; the interval is the Welch interval at 1 - alpha/m.
  welch_ci <- function(a, b, conf) {
    tt <- t.test(by[[a]], by[[b]], conf.level = conf)
    list(se = unname(tt$stderr), lower = tt$conf.int[1], upper = tt$conf.int[2])
  }
  out$scheffe <- lapply(pairs, function(p) {
    d <- mean(by[[p[1]]]) - mean(by[[p[2]]])
    f <- d^2 / ((k - 1) * mse * (1 / length(by[[p[1]]]) + 1 / length(by[[p[2]]])))
    ci <- welch_ci(p[1], p[2], 1 - alpha / m)
    row(p[1], p[2], diff = d, se = ci$se, lower = ci$lower, upper = ci$upper,
        p = pf(f, k - 1, N - k, lower.tail = FALSE))
  })
  # Games-Howell and Tamhane count only the reported levels.
  kr <- length(reported); mr <- kr * (kr - 1) / 2
  out$games_howell <- lapply(pairs, function(p) {
    a <- by[[p[1]]]; b <- by[[p[2]]]
    va <- var(a) / length(a); vb <- var(b) / length(b)
    se <- sqrt(va + vb); d <- mean(a) - mean(b)
    df <- (va + vb)^2 / (va^2 / (length(a) - 1) + vb^2 / (length(b) - 1))
    row(p[1], p[2], diff = d, se = se, p = ptukey(sqrt(2) * abs(d / se), kr, df, lower.tail = FALSE))
  })
  raw_welch <- sapply(pairs, function(p) t.test(by[[p[1]]], by[[p[2]]])$p.value)
  out$tamhane <- lapply(seq_along(pairs), function(i) {
    p <- pairs[[i]]
    ci <- welch_ci(p[1], p[2], 1 - alpha / m)
    row(p[1], p[2], diff = mean(by[[p[1]]]) - mean(by[[p[2]]]), se = ci$se, lower = ci$lower,
        upper = ci$upper, p = -expm1(mr * log1p(-raw_welch[i])))
  })
  for (corr in c("bonferroni", "holm", "sidak", "fdr_bh")) {
    adj <- switch(corr, sidak = -expm1(m * log1p(-raw_welch)), fdr_bh = p.adjust(raw_welch, "BH"),
                  p.adjust(raw_welch, corr))
    out[[paste0("welch_", corr)]] <- lapply(seq_along(pairs), function(i) {
      p <- pairs[[i]]
      ci <- welch_ci(p[1], p[2], 1 - alpha / m)
      row(p[1], p[2], diff = mean(by[[p[1]]]) - mean(by[[p[2]]]), se = ci$se, lower = ci$lower,
          upper = ci$upper, raw_p = raw_welch[i], p = adj[i])
    })
  }
  # Rank procedures on the joint ranks of all complete rows.
  r <- rank(y)
  rbar <- tapply(r, factor(g, levels_all), mean)
  ties <- table(y); tie_term <- sum(ties^3 - ties)
  v_dunn <- N * (N + 1) / 12 - tie_term / (12 * (N - 1))
  z_dunn <- sapply(pairs, function(p)
    (rbar[[p[1]]] - rbar[[p[2]]]) / sqrt(v_dunn * (1 / n_all[[p[1]]] + 1 / n_all[[p[2]]])))
  raw_dunn <- 2 * pnorm(-abs(z_dunn))
  H <- unname(kruskal.test(y, factor(g))$statistic)
  S2 <- (sum(r^2) - N * (N + 1)^2 / 4) / (N - 1)
  raw_conover <- sapply(pairs, function(p) {
    se <- sqrt(S2 * (N - 1 - H) / (N - k) * (1 / n_all[[p[1]]] + 1 / n_all[[p[2]]]))
    2 * pt(abs(rbar[[p[1]]] - rbar[[p[2]]]) / se, N - k, lower.tail = FALSE)
  })
  adjusted <- function(raw, corr) if (corr == "fdr_bh") p.adjust(raw, "BH") else p.adjust(raw, corr)
  for (corr in c("bonferroni", "holm", "fdr_bh")) {
    out[[paste0("dunn_", corr)]] <- lapply(seq_along(pairs), function(i)
      row(pairs[[i]][1], pairs[[i]][2], raw_p = raw_dunn[i], p = adjusted(raw_dunn, corr)[i]))
  }
  for (corr in c("bonferroni", "holm")) {
    out[[paste0("conover_", corr)]] <- lapply(seq_along(pairs), function(i)
      row(pairs[[i]][1], pairs[[i]][2], raw_p = raw_conover[i], p = adjusted(raw_conover, corr)[i]))
  }
  out$nemenyi <- lapply(seq_along(pairs), function(i)
    row(pairs[[i]][1], pairs[[i]][2], p = ptukey(sqrt(2) * abs(z_dunn[i]), k, Inf, lower.tail = FALSE)))
  out$dscf <- lapply(pairs, function(p) {
    a <- by[[p[1]]]; b <- by[[p[2]]]; both <- c(a, b); s <- length(both)
    rr <- rank(both); u <- sum(rr[seq_along(a)]) - length(a) * (length(a) + 1) / 2
    tt <- table(both)
    v <- length(a) * length(b) * ((s^3 - s) - sum(tt^3 - tt)) / (12 * s * (s - 1))
    w <- sqrt(2) * (u - length(a) * length(b) / 2) / sqrt(v)
    row(p[1], p[2], p = ptukey(abs(w), k, Inf, lower.tail = FALSE))
  })
  raw_mw <- sapply(pairs, function(p) suppressWarnings(wilcox.test(by[[p[1]]], by[[p[2]]])$p.value))
  out$mannwhitney_holm <- lapply(seq_along(pairs), function(i)
    row(pairs[[i]][1], pairs[[i]][2], raw_p = raw_mw[i], p = p.adjust(raw_mw, "holm")[i]))

  # Dunnett against the first reported level: the integral over w and s, its critical value by
  # uniroot, and multcomp's glht for a check to about 4 digits.
  control <- reported[1]
  others <- reported[-1]
  n0 <- n_all[[control]]
  lambda <- sapply(others, function(l) sqrt(n_all[[l]] / (n_all[[l]] + n0)))
  df <- N - k
  tail_given <- function(t, w, s) {
    q <- sapply(lambda, function(l) pnorm((t * s - l * w) / sqrt(1 - l^2), lower.tail = FALSE) +
                                      pnorm((t * s + l * w) / sqrt(1 - l^2), lower.tail = FALSE))
    -expm1(sum(log1p(-pmin(q, 1))))
  }
  # Over u = log s, where the density of s = sqrt(chisq(df)/df) is smooth, between the points
  # where it falls below e^-70 of its mode; w over [0, 13].
  log_dens_u <- function(u) log(2) + (df / 2) * log(df / 2) - lgamma(df / 2) + df * u - df * exp(2 * u) / 2
  mode_ld <- log_dens_u(0)
  u_lo <- uniroot(function(u) log_dens_u(u) - mode_ld + 70, c(-100, 0), tol = 1e-12)$root
  u_hi <- uniroot(function(u) log_dens_u(u) - mode_ld + 70, c(0, 10), tol = 1e-12)$root
  dunnett_sf <- function(t) {
    inner <- function(s) integrate(function(w) sapply(w, function(wi) 2 * dnorm(wi) * tail_given(t, wi, s)),
                                   0, 13, rel.tol = 1e-12, subdivisions = 1000)$value
    integrate(function(u) sapply(u, function(ui) exp(log_dens_u(ui)) * inner(exp(ui))), u_lo, u_hi,
              rel.tol = 1e-12, subdivisions = 1000)$value
  }
  crit <- uniroot(function(t) dunnett_sf(t) - alpha, c(1, 10), tol = 1e-12)$root
  gf <- factor(g, levels = c(control, setdiff(levels_all, control)))
  fit <- aov(y ~ gf)
  gl <- summary(glht(fit, linfct = mcp(gf = "Dunnett")))
  glp <- gl$test$pvalues
  out$dunnett <- lapply(seq_along(others), function(i) {
    l <- others[i]
    d <- mean(by[[l]]) - mean(by[[control]])
    se <- sqrt(mse * (1 / n_all[[l]] + 1 / n0))
    row(l, control, diff = d, se = se, lower = d - crit * se, upper = d + crit * se,
        p = dunnett_sf(abs(d / se)), glht_p = unname(glp[i]))
  })
  list(name = name, kind = "independent", y = y, g = g, control = control, dunnett_critical = crit, results = out)
}

# ---- repeated conditions over complete subjects ----

repeated_case <- function(name, wide) {
  wide <- wide[complete.cases(wide), , drop = FALSE]
  conds <- colnames(wide)
  n <- nrow(wide); k <- ncol(wide)
  pairs <- combn(seq_len(k), 2, simplify = FALSE)
  m <- length(pairs)
  row <- function(i, j, ...) c(list(g1 = conds[i], g2 = conds[j]), list(...))
  out <- list()
  raw_t <- sapply(pairs, function(p) t.test(wide[, p[1]], wide[, p[2]], paired = TRUE)$p.value)
  raw_w <- sapply(pairs, function(p) suppressWarnings(wilcox.test(wide[, p[1]], wide[, p[2]], paired = TRUE)$p.value))
  stats_of <- function(p) {
    d <- wide[, p[1]] - wide[, p[2]]
    list(diff = mean(d), se = sd(d) / sqrt(n))
  }
  for (test in c("paired_t", "wilcoxon")) for (corr in c("holm", "bonferroni", "fdr_bh")) {
    raw <- if (test == "paired_t") raw_t else raw_w
    adj <- if (corr == "fdr_bh") p.adjust(raw, "BH") else p.adjust(raw, corr)
    out[[paste0(test, "_", corr)]] <- lapply(seq_along(pairs), function(i) {
      s <- stats_of(pairs[[i]])
      c <- qt(1 - (alpha / m) / 2, n - 1)
      row(pairs[[i]][1], pairs[[i]][2], diff = s$diff, se = s$se, lower = s$diff - c * s$se,
          upper = s$diff + c * s$se, raw_p = raw[i], p = adj[i])
    })
  }
  rk <- t(apply(wide, 1, rank))
  R <- colSums(rk); A1 <- sum(rk^2)
  z <- sapply(pairs, function(p) abs(R[p[1]] - R[p[2]]) / n / sqrt(k * (k + 1) / (6 * n)))
  mean_diff <- sapply(pairs, function(p) mean(wide[, p[1]] - wide[, p[2]]))
  t_con <- sapply(pairs, function(p) abs(R[p[1]] - R[p[2]]) / sqrt(2 * (n * A1 - sum(R^2)) / ((n - 1) * (k - 1))))
  friedman_rows <- function(p) lapply(seq_along(pairs), function(i)
    row(pairs[[i]][1], pairs[[i]][2], diff = mean_diff[i], p = p[i]))
  out$nemenyi_friedman <- friedman_rows(ptukey(sqrt(2) * z, k, Inf, lower.tail = FALSE))
  out$conover_friedman <- friedman_rows(ptukey(sqrt(2) * t_con, k, (n - 1) * (k - 1), lower.tail = FALSE))
  out$siegel_friedman <- friedman_rows(p.adjust(2 * pnorm(-z), "holm"))
  out$miller_friedman <- friedman_rows(pchisq(z^2, k - 1, lower.tail = FALSE))
  list(name = name, kind = "repeated", conditions = conds, table = unname(as.matrix(wide)), results = out)
}

# ---- covariate-adjusted means ----

ancova_case <- function(name, dv, g, cov) {
  g <- as.character(g)
  lv <- sort(unique(g))
  fit <- lm(dv ~ factor(g, lv) + cov)
  b <- coef(fit); V <- vcov(fit); df <- fit$df.residual
  pairs <- combn(lv, 2, simplify = FALSE)
  m <- length(pairs)
  coef_of <- function(l) if (l == lv[1]) NA else paste0("factor(g, lv)", l)
  est <- lapply(pairs, function(p) {
    cvec <- setNames(rep(0, length(b)), names(b))
    if (!is.na(coef_of(p[1]))) cvec[coef_of(p[1])] <- 1
    if (!is.na(coef_of(p[2]))) cvec[coef_of(p[2])] <- -1
    e <- sum(cvec * b); se <- sqrt(drop(t(cvec) %*% V %*% cvec))
    list(diff = e, se = se, raw_p = 2 * pt(abs(e / se), df, lower.tail = FALSE))
  })
  raw <- sapply(est, `[[`, "raw_p")
  out <- list()
  for (corr in c("bonferroni", "holm", "sidak", "fdr_bh")) {
    adj <- switch(corr, sidak = -expm1(m * log1p(-raw)), fdr_bh = p.adjust(raw, "BH"), p.adjust(raw, corr))
    c <- qt(1 - (alpha / m) / 2, df)
    out[[paste0("emm_", corr)]] <- lapply(seq_along(pairs), function(i) {
      e <- est[[i]]
      list(g1 = pairs[[i]][1], g2 = pairs[[i]][2], diff = e$diff, se = e$se,
           lower = e$diff - c * e$se, upper = e$diff + c * e$se, raw_p = e$raw_p, p = adj[i])
    })
  }
  list(name = name, kind = "ancova", dv = dv, g = g, covariate = cov, results = out)
}

read <- function(n) read.csv(file.path("tests/data/datasets", paste0(n, ".csv")), stringsAsFactors = FALSE)
pg <- read("PlantGrowth"); is <- read("InsectSprays"); wb <- read("warpbreaks"); tg <- read("ToothGrowth")
cats <- read("cats")
set.seed(20261216)
sim_small <- c(rnorm(6, 1e-4, 2e-5), rnorm(6, 1.6e-4, 2e-5), rnorm(6, 0.8e-4, 3e-5))

cases <- list(
  independent_case("PlantGrowth", pg$weight, pg$group),
  independent_case("InsectSprays", is$count, is$spray),
  independent_case("warpbreaks_tension", wb$breaks, wb$tension),
  independent_case("ToothGrowth_dose", tg$len, sprintf("%.1f", tg$dose)),
  independent_case("one_value_group", c(3.1, 4.2, 5.0, 3.8, 4.4, 9.0, 6.1, 7.3, 6.6, 7.9),
                   c(rep("a", 5), "b", rep("c", 4))),
  independent_case("small_scale", sim_small, rep(c("x", "y", "z"), each = 6)),
  repeated_case("CO2", {
    w <- reshape(as.data.frame(CO2)[, c("Plant", "conc", "uptake")], idvar = "Plant", timevar = "conc",
                 direction = "wide")
    mat <- as.matrix(w[, -1]); colnames(mat) <- sub("uptake.", "", colnames(mat))
    mat[, order(colnames(mat))]
  }),
  repeated_case("ChickWeight", {
    cw <- as.data.frame(ChickWeight)
    cw <- cw[cw$Time %in% c(0, 2, 10, 21), ]
    w <- reshape(cw[, c("Chick", "Time", "weight")], idvar = "Chick", timevar = "Time", direction = "wide")
    mat <- as.matrix(w[, -1]); colnames(mat) <- sub("weight.", "", colnames(mat))
    mat[, order(colnames(mat))]
  }),
  ancova_case("cats", cats$Hwt, cats$Sex, cats$Bwt),
  ancova_case("iris", iris$Sepal.Length, as.character(iris$Species), iris$Petal.Width)
)
out <- list(
  calls = list(
    tukey = "TukeyHSD(aov(y ~ factor(g)))[[1]], turned to Group1 - Group2",
    scheffe = "pf(d^2 / ((k - 1) * MSE * (1/ni + 1/nj)), k - 1, N - k, lower.tail = FALSE); interval t.test(a, b, conf.level = 1 - alpha/m)",
    games_howell = "ptukey(sqrt(2) * |d| / sqrt(va/na + vb/nb), k, Welch df, lower.tail = FALSE)",
    tamhane = "-expm1(m * log1p(-t.test(a, b)$p.value))",
    welch = "t.test(a, b)$p.value (pairwise.t.test(pool.sd = FALSE)), then p.adjust",
    dunn = "2 * pnorm(-|z|), z from the mean ranks with the tie-corrected variance, then p.adjust",
    conover = "2 * pt(|Ri - Rj| / sqrt(S2 (N - 1 - H) / (N - k) (1/ni + 1/nj)), N - k, lower.tail = FALSE), then p.adjust",
    nemenyi = "ptukey(sqrt(2) * |z_dunn|, k, Inf, lower.tail = FALSE)",
    dscf = "ptukey(|W|, k, Inf, lower.tail = FALSE), W from the ranks within the pair",
    mannwhitney_holm = "p.adjust(wilcox.test(a, b)$p.value, 'holm') (pairwise.wilcox.test)",
    dunnett = "integrate over u = log s and w of the upper tail (rel.tol 1e-12); critical value by uniroot; glht(aov(y ~ g), mcp(g = 'Dunnett')) as glht_p",
    paired = "t.test(a, b, paired = TRUE) / wilcox.test(a, b, paired = TRUE) (rows read a - b), then p.adjust; bounds mean(d) -/+ qt(1 - (alpha/m)/2, n - 1) sd(d)/sqrt(n)",
    friedman = "ranks within subjects; nemenyi ptukey(sqrt(2) z, k, Inf); conover ptukey(sqrt(2) t, k, (n-1)(k-1)); siegel p.adjust(2 pnorm(-z), 'holm'); miller pchisq(z^2, k - 1)",
    emm = "lm(dv ~ factor(g) + cov): contrast of the group coefficients with vcov(fit), 2 * pt(-|t|, df.residual), then p.adjust; bounds -/+ qt(1 - (alpha/m)/2, df.residual) se"),
  cases = cases)
path <- "tests/data/stats/posthoc_reference.json"
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, na = "null", pretty = FALSE), path)
cat("wrote", path, "\n")
