#!/usr/bin/env Rscript
# Reference values for the statistics kernel (src/stats), written to
# tests/data/stats/kernel_reference.json. Every entry names the R call that produced it.
# Run from the repository root:  Rscript tools/r-reference/kernel.R
# Needs r-base-core, r-cran-pwr, r-cran-nortest and r-cran-jsonlite (see README.md).
suppressPackageStartupMessages({
  library(jsonlite)
  library(pwr)
  library(nortest)
})

out <- list(
  generated_by = "tools/r-reference/kernel.R",
  r_version = R.version.string,
  pwr_version = as.character(packageVersion("pwr")),
  nortest_version = as.character(packageVersion("nortest"))
)

# Data are rounded to 9 significant digits so the JSON text holds them exactly.
rnd <- function(x) signif(x, 9)

# --- Shapiro-Wilk over a spread of n, three shapes of data --------------------------------
set.seed(20240517)
sw_n <- c(3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 20, 25, 30, 40, 50, 75, 100, 150,
          200, 300, 500, 750, 1000, 1500, 2000, 3000, 4000, 5000)
shapiro <- list()
for (n in sw_n) {
  for (shape in c("normal", "exponential", "uniform")) {
    if (shape != "normal" && n > 2000 && n != 5000) next
    x <- switch(shape,
                normal = rnorm(n, 10, 2),
                exponential = rexp(n, 1),
                uniform = runif(n, 0, 5))
    x <- rnd(x)
    r <- shapiro.test(x)
    shapiro[[length(shapiro) + 1]] <- list(
      call = "shapiro.test(x)", shape = shape, n = n, x = x,
      W = unname(r$statistic), p = r$p.value)
  }
}
out$shapiro_wilk <- shapiro

# --- Anderson-Darling (nortest) ----------------------------------------------------------
set.seed(7)
ad <- list()
for (n in c(8, 10, 15, 20, 30, 50, 100, 200, 500)) {
  for (shape in c("normal", "exponential", "t3")) {
    x <- rnd(switch(shape, normal = rnorm(n), exponential = rexp(n), t3 = rt(n, 3)))
    r <- ad.test(x)
    ad[[length(ad) + 1]] <- list(call = "nortest::ad.test(x)", shape = shape, n = n, x = x,
                                  A = unname(r$statistic), p = r$p.value)
  }
}
out$anderson_darling <- ad

# --- Moments, quantiles, sd, mean interval -------------------------------------------------
set.seed(11)
desc <- list()
for (n in c(2, 3, 5, 10, 37, 100)) {
  x <- rnd(rgamma(n, 2, 1))
  m <- mean(x)
  desc[[length(desc) + 1]] <- list(
    call = "mean(x); sd(x); quantile(x, p, type = 7); t.test(x)$conf.int; moments by hand",
    x = x, mean = m, sd = sd(x),
    probs = c(0, 0.1, 0.25, 0.5, 0.75, 0.9, 1),
    quantiles = unname(quantile(x, c(0, 0.1, 0.25, 0.5, 0.75, 0.9, 1), type = 7)),
    ci = if (n >= 2) as.numeric(t.test(x)$conf.int) else NULL,
    g1 = mean((x - m)^3) / mean((x - m)^2)^1.5,
    g2 = mean((x - m)^4) / mean((x - m)^2)^2 - 3)
}
out$descriptives <- desc

# --- Welch interval of a mean difference ---------------------------------------------------
set.seed(12)
welch <- list()
for (sizes in list(c(3, 3), c(5, 8), c(20, 12), c(40, 41))) {
  a <- rnd(rnorm(sizes[1], 5, 1)); b <- rnd(rnorm(sizes[2], 4, 2))
  for (conf in c(0.95, 0.99)) {
    r <- t.test(a, b, conf.level = conf)
    welch[[length(welch) + 1]] <- list(call = "t.test(a, b, conf.level = conf)", a = a, b = b,
      confidence = conf, se = r$stderr, df = unname(r$parameter),
      lower = r$conf.int[1], upper = r$conf.int[2])
  }
}
out$welch_interval <- welch

# --- Studentized range ---------------------------------------------------------------------
ptk <- list()
for (nm in c(2, 3, 4, 5, 10, 20)) for (df in c(2, 3, 5, 10, 20, 60, 120, 1000, Inf))
  for (q in c(0.3, 1, 2, 3, 3.5, 4, 5, 6, 8)) {
    ptk[[length(ptk) + 1]] <- list(call = "ptukey(q, nmeans, df)", q = q, nmeans = nm,
      df = if (is.finite(df)) df else "inf", nranges = 1,
      cdf = ptukey(q, nm, df), sf = ptukey(q, nm, df, lower.tail = FALSE))
  }
for (nr in c(2, 3)) for (nm in c(2, 3, 5)) for (df in c(5, 20, Inf)) for (q in c(1, 2.5, 4)) {
  ptk[[length(ptk) + 1]] <- list(call = "ptukey(q, nmeans, df, nranges)", q = q, nmeans = nm,
    df = if (is.finite(df)) df else "inf", nranges = nr,
    cdf = ptukey(q, nm, df, nr), sf = ptukey(q, nm, df, nr, lower.tail = FALSE))
}
out$ptukey <- ptk

qtk <- list()
for (nm in c(2, 3, 5, 10, 20)) for (df in c(2, 5, 10, 30, 120, Inf)) for (p in c(0.5, 0.9, 0.95, 0.99)) {
  root <- uniroot(function(q) ptukey(q, nm, df) - p, c(1e-6, 200), tol = 1e-13)$root
  qtk[[length(qtk) + 1]] <- list(
    call = "uniroot(function(q) ptukey(q, nmeans, df) - p, c(1e-6, 200), tol = 1e-13)$root",
    p = p, nmeans = nm, df = if (is.finite(df)) df else "inf",
    value = root, r_qtukey = qtukey(p, nm, df))
}
out$qtukey <- qtk

# --- Exact rank distributions --------------------------------------------------------------
pw <- list()
for (mn in list(c(1, 1), c(1, 5), c(2, 3), c(3, 3), c(4, 7), c(5, 5), c(8, 6), c(10, 10),
                c(12, 20), c(25, 25), c(30, 45), c(49, 49))) {
  m <- mn[1]; n <- mn[2]
  qs <- unique(round(c(0, 1, 2, m * n * c(0.05, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.95),
                       m * n - 1, m * n)))
  for (q in qs) pw[[length(pw) + 1]] <- list(call = "pwilcox(q, m, n); dwilcox(q, m, n)",
    q = q, m = m, n = n, cdf = pwilcox(q, m, n), sf = pwilcox(q, m, n, lower.tail = FALSE),
    pmf = dwilcox(q, m, n))
}
out$pwilcox <- pw
qw <- list()
for (mn in list(c(3, 4), c(10, 10), c(20, 15))) for (p in c(0.025, 0.05, 0.5, 0.95, 0.975))
  qw[[length(qw) + 1]] <- list(call = "qwilcox(p, m, n)", p = p, m = mn[1], n = mn[2],
                               value = qwilcox(p, mn[1], mn[2]))
out$qwilcox <- qw

ps <- list()
for (n in c(1, 2, 3, 5, 8, 10, 15, 20, 30, 40, 49, 60)) {
  top <- n * (n + 1) / 2
  qs <- unique(round(c(0, 1, top * c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95), top)))
  for (q in qs) ps[[length(ps) + 1]] <- list(call = "psignrank(q, n); dsignrank(q, n)",
    q = q, n = n, cdf = psignrank(q, n), sf = psignrank(q, n, lower.tail = FALSE),
    pmf = dsignrank(q, n))
}
out$psignrank <- ps

# --- Central and non-central t, F, chi-squared; binomial ----------------------------------
cont <- list()
# R's pt and pf with ncp are accurate to about 1e-9 absolute (AS 243, pnbeta's errmax), so for
# the non-central t and F the entries also carry the same probabilities by direct numerical
# integration over the chi-squared mixing distribution (t) or as a Poisson mixture of beta
# cdfs (F), each to about 1e-13.
nct_direct <- function(t, df, d, upper) integrate(function(v)
  pnorm(t * sqrt(v / df) - d, lower.tail = !upper) * dchisq(v, df), 0, Inf,
  rel.tol = 1e-13, subdivisions = 2000)$value
ncf_direct <- function(x, d1, d2, ncp, upper) {
  k <- 0:2000
  sum(dpois(k, ncp / 2) * pbeta(d1 * x / (d1 * x + d2), d1 / 2 + k, d2 / 2, lower.tail = !upper))
}
add <- function(call, args, cdf, sf) cont[[length(cont) + 1]] <<- c(list(call = call), args,
                                                                    list(cdf = cdf, sf = sf))
for (df in c(1.5, 4, 17.3, 60)) for (x in c(-3, -0.5, 0.7, 2.5, 6)) {
  add("pt(x, df)", list(dist = "t", x = x, df = df), pt(x, df), pt(x, df, lower.tail = FALSE))
  for (ncp in c(-1, 0.8, 3))
    add("pt(x, df, ncp)", list(dist = "nct", x = x, df = df, ncp = ncp,
        direct_call = "integrate(function(v) pnorm(x * sqrt(v / df) - ncp) * dchisq(v, df), 0, Inf)",
        cdf_direct = nct_direct(x, df, ncp, FALSE), sf_direct = nct_direct(x, df, ncp, TRUE)),
        pt(x, df, ncp), pt(x, df, ncp, lower.tail = FALSE))
}
for (d1 in c(1, 3, 7.5)) for (d2 in c(4, 20, 150)) for (x in c(0.2, 1, 3, 8)) {
  add("pf(x, df1, df2)", list(dist = "f", x = x, df1 = d1, df2 = d2),
      pf(x, d1, d2), pf(x, d1, d2, lower.tail = FALSE))
  for (ncp in c(0.5, 4, 15))
    add("pf(x, df1, df2, ncp)", list(dist = "ncf", x = x, df1 = d1, df2 = d2, ncp = ncp,
        direct_call = "sum(dpois(k, ncp / 2) * pbeta(df1 x / (df1 x + df2), df1 / 2 + k, df2 / 2))",
        cdf_direct = ncf_direct(x, d1, d2, ncp, FALSE), sf_direct = ncf_direct(x, d1, d2, ncp, TRUE)),
        pf(x, d1, d2, ncp), pf(x, d1, d2, ncp, lower.tail = FALSE))
}
for (df in c(1, 2, 5.5, 30)) for (x in c(0.1, 1, 4, 12, 40)) {
  add("pchisq(x, df)", list(dist = "chisq", x = x, df = df),
      pchisq(x, df), pchisq(x, df, lower.tail = FALSE))
  for (ncp in c(0.3, 3, 12))
    add("pchisq(x, df, ncp)", list(dist = "ncchisq", x = x, df = df, ncp = ncp),
        pchisq(x, df, ncp), pchisq(x, df, ncp, lower.tail = FALSE))
}
for (n in c(1, 10, 57)) for (p in c(0.1, 0.5, 0.83)) for (k in unique(round(c(0, n * 0.3, n / 2, n - 1)))) {
  add("pbinom(k, n, p); dbinom(k, n, p)", list(dist = "binom", x = k, n = n, prob = p, pmf = dbinom(k, n, p)),
      pbinom(k, n, p), pbinom(k, n, p, lower.tail = FALSE))
}
out$distributions <- cont

quant <- list()
for (p in c(1e-10, 0.001, 0.025, 0.3, 0.5, 0.9, 0.975, 0.999999)) {
  quant[[length(quant) + 1]] <- list(call = "qnorm(p)", dist = "norm", p = p, value = qnorm(p))
  for (df in c(1, 3.7, 30)) quant[[length(quant) + 1]] <- list(call = "qt(p, df)", dist = "t",
      p = p, df = df, value = qt(p, df))
  quant[[length(quant) + 1]] <- list(call = "qf(p, 3, 17)", dist = "f", p = p, df1 = 3, df2 = 17,
      value = qf(p, 3, 17))
  quant[[length(quant) + 1]] <- list(call = "qchisq(p, 4.5)", dist = "chisq", p = p, df = 4.5,
      value = qchisq(p, 4.5))
}
out$quantiles <- quant

# --- Power calculators ---------------------------------------------------------------------
pw_list <- list()
addp <- function(call, kind, effect, args, value) pw_list[[length(pw_list) + 1]] <<-
  c(list(call = call, kind = kind, effect = effect), args, list(power = value))
for (d in c(0.2, 0.5, 0.8, 1.3)) for (n1 in c(5, 20, 64)) for (ratio in c(1, 1.5, 0.5)) for (alpha in c(0.05, 0.01)) {
  addp("pwr.t2n.test(n1 = n1, n2 = n1 * ratio, d = d, sig.level = alpha)$power", "TwoSampleT", d,
       list(nobs = n1, ratio = ratio, alpha = alpha),
       pwr.t2n.test(n1 = n1, n2 = n1 * ratio, d = d, sig.level = alpha)$power)
  addp("pwr.2p2n.test(h = d, n1 = n1, n2 = n1 * ratio, sig.level = alpha)$power", "TwoSampleNormal", d,
       list(nobs = n1, ratio = ratio, alpha = alpha),
       pwr.2p2n.test(h = d, n1 = n1, n2 = n1 * ratio, sig.level = alpha)$power)
}
for (d in c(0.2, 0.5, 1.1)) for (n in c(4, 20, 90)) for (alpha in c(0.05, 0.01))
  addp("pwr.t.test(n = n, d = d, sig.level = alpha, type = 'paired')$power", "OneSampleT", d,
       list(nobs = n, alpha = alpha), pwr.t.test(n = n, d = d, sig.level = alpha, type = "paired")$power)
for (f in c(0.1, 0.25, 0.4)) for (k in c(2, 3, 6)) for (n in c(5, 20, 50))
  addp("pwr.anova.test(k = k, n = N / k, f = f)$power", "AnovaF", f,
       list(nobs = n * k, k_groups = k, alpha = 0.05), pwr.anova.test(k = k, n = n, f = f)$power)
for (f in c(0.15, 0.5164, 0.9)) for (u in c(1, 2, 5)) for (v in c(10, 30, 200))
  addp("pwr.f2.test(u = u, v = v, f2 = f^2)$power", "FTest", f,
       list(df_num = u, df_denom = v, alpha = 0.05), pwr.f2.test(u = u, v = v, f2 = f^2)$power)
for (w in c(0.1, 0.3, 0.5)) for (N in c(20, 100, 400)) for (df in c(1, 2, 6))
  addp("pwr.chisq.test(w = w, N = N, df = df)$power", "ChiSquareGof", w,
       list(nobs = N, n_bins = df + 1, alpha = 0.05), pwr.chisq.test(w = w, N = N, df = df)$power)
out$power <- pw_list

# Sample sizes: pwr's own answer (uniroot with its default tolerance of about 1e-4) and the
# same power function solved to 1e-12.
ss <- list()
adds <- function(call, kind, effect, args, target, fn, lo, pwr_n) {
  root <- uniroot(function(n) fn(n) - target, c(lo, 1e7), tol = 1e-12)$root
  ss[[length(ss) + 1]] <<- c(list(call = call, kind = kind, effect = effect), args,
                             list(target = target, value = root, pwr_value = pwr_n))
}
for (d in c(0.3, 0.5, 0.8)) for (ratio in c(1, 2)) for (target in c(0.8, 0.9))
  adds("uniroot(function(n1) pwr.t2n.test(n1 = n1, n2 = n1 * ratio, d = d)$power - target, tol = 1e-12)",
       "TwoSampleT", d, list(ratio = ratio, alpha = 0.05), target,
       function(n1) pwr.t2n.test(n1 = n1, n2 = n1 * ratio, d = d)$power, 2 + 1e-10,
       if (ratio == 1) pwr.t.test(d = d, power = target)$n else NA)
for (d in c(0.3, 0.5, 0.8)) for (target in c(0.8, 0.9))
  adds("uniroot(function(n) pwr.t.test(n = n, d = d, type = 'paired')$power - target, tol = 1e-12)",
       "OneSampleT", d, list(alpha = 0.05), target,
       function(n) pwr.t.test(n = n, d = d, type = "paired")$power, 2 + 1e-10,
       pwr.t.test(d = d, power = target, type = "paired")$n)
for (f in c(0.1, 0.25, 0.4)) for (k in c(3, 5))
  adds("uniroot(function(N) pwr.anova.test(k = k, n = N / k, f = f)$power - 0.8, tol = 1e-12)",
       "AnovaF", f, list(k_groups = k, alpha = 0.05), 0.8,
       function(N) pwr.anova.test(k = k, n = N / k, f = f)$power, k * (2 + 1e-10),
       k * pwr.anova.test(k = k, f = f, power = 0.8)$n)
for (f in c(0.2, 0.5)) for (u in c(1, 3))
  adds("uniroot(function(v) pwr.f2.test(u = u, v = v, f2 = f^2)$power - 0.8, tol = 1e-12)",
       "FTest", f, list(df_num = u, alpha = 0.05), 0.8,
       function(v) pwr.f2.test(u = u, v = v, f2 = f^2)$power, 1 + 1e-10,
       pwr.f2.test(u = u, f2 = f^2, power = 0.8)$v)
for (w in c(0.1, 0.3)) for (df in c(1, 4))
  adds("uniroot(function(N) pwr.chisq.test(w = w, N = N, df = df)$power - 0.8, tol = 1e-12)",
       "ChiSquareGof", w, list(n_bins = df + 1, alpha = 0.05), 0.8,
       function(N) pwr.chisq.test(w = w, N = N, df = df)$power, 1 + 1e-10,
       pwr.chisq.test(w = w, df = df, power = 0.8)$N)
for (h in c(0.2, 0.5)) for (ratio in c(1, 3))
  adds("uniroot(function(n1) pwr.2p2n.test(h = h, n1 = n1, n2 = n1 * ratio)$power - 0.8, tol = 1e-12)",
       "TwoSampleNormal", h, list(ratio = ratio, alpha = 0.05), 0.8,
       function(n1) pwr.2p2n.test(h = h, n1 = n1, n2 = n1 * ratio)$power, 2 + 1e-10, NA)
out$sample_size <- ss

path <- file.path("tests", "data", "stats", "kernel_reference.json")
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, na = "null", pretty = FALSE), path)
cat("wrote", path, "\n")
