#!/usr/bin/env Rscript
# The studentized range below 2 degrees of freedom, where R's ptukey refuses (df < 2) or loses
# digits, by its definition integrated with R's integrate() (QUADPACK, adaptive with
# extrapolation), written to tests/data/stats/studentized_range_reference.json.
#   P(Q > q)  = Int g(s) P(R > q s) ds,   P(Q <= q) = Int g(s) P(R <= q s) ds,
# g the density of s = sqrt(chi2_df / df), R the range of k standard normals:
#   P(R > w)  = k Int phi(x) (Phi(x)^(k-1) - (Phi(x) - Phi(x - w))^(k-1)) dx,
#   P(R <= w) = k Int phi(x) (Phi(x) - Phi(x - w))^(k-1) dx.
# The outer integral is taken over t = log(s), where g(s) ds = exp(log c + df t - df e^(2t) / 2) dt
# is smooth at every df (the density itself is infinite at s = 0 for df < 1). Each tail is its
# own integral; the script stops unless they sum to 1 within 1e-12 and, with two means, unless
# the upper tail matches 2 pt(q / sqrt(2), df, lower.tail = FALSE) within 1e-12.
# Run from the repository root:  Rscript tools/r-reference/studentized_range.R
# Needs r-base-core and r-cran-jsonlite (see README.md). Takes some minutes.
suppressPackageStartupMessages(library(jsonlite))

quad <- function(f, a, b, tol) {
  integrate(f, a, b, rel.tol = tol, abs.tol = 1e-22, subdivisions = 1000L, stop.on.error = FALSE)$value
}

# Phi(x) - Phi(x - w), taken in the tail where both are small.
gap <- function(x, w) {
  pmax(ifelse(x > w / 2, pnorm(x - w, lower.tail = FALSE) - pnorm(x, lower.tail = FALSE),
              pnorm(x) - pnorm(x - w)), 0)
}

range_tail <- function(w, k, upper) {
  if (w <= 0) return(if (upper) 1 else 0)
  f <- function(x) {
    a <- pnorm(x)
    d <- gap(x, w)
    out <- if (upper) -dnorm(x) * a^(k - 1) * expm1((k - 1) * log(d / pmax(a, 1e-320)))
           else dnorm(x) * d^(k - 1)
    out[!is.finite(out) | a <= 0] <- 0
    out
  }
  b <- c(-13, 0, w / 2, w, w + 13)
  k * sum(sapply(1:4, function(i) quad(f, b[i], b[i + 1], 1e-13)))
}

studentized <- function(q, k, df, upper) {
  lc <- log(2) + df / 2 * log(df / 2) - lgamma(df / 2)
  g <- function(t) sapply(t, function(u) {
    s <- exp(u)
    e <- exp(lc + df * u - df / 2 * s * s)
    if (e == 0) 0 else e * range_tail(q * s, k, upper)
  })
  pts <- sort(c(log(sqrt(qchisq(c(1e-6, 0.02, 0.5, 0.98), df) / df)), log(c(1, 2, 4, 8) / q)))
  tot <- quad(g, -Inf, pts[1], 1e-12) + quad(g, pts[length(pts)], Inf, 1e-12)
  for (i in seq_len(length(pts) - 1)) tot <- tot + quad(g, pts[i], pts[i + 1], 1e-12)
  tot
}

cases <- list()
for (df in c(0.5, 1.04, 1.53, 2)) for (k in c(2, 3, 10)) for (q in c(1.5, 6, 40)) {
  sf <- studentized(q, k, df, TRUE)
  cdf <- studentized(q, k, df, FALSE)
  if (abs(sf + cdf - 1) > 1e-12) stop(sprintf("tails do not sum to 1 at q=%g k=%g df=%g", q, k, df))
  if (k == 2 && abs(sf / (2 * pt(q / sqrt(2), df, lower.tail = FALSE)) - 1) > 1e-12)
    stop(sprintf("two means differ from the t distribution at q=%g df=%g", q, df))
  cases[[length(cases) + 1]] <- list(
    call = "integrate() over t = log(s) of g(s) s P(R > q s) and of g(s) s P(R <= q s), inner integrate() over x",
    q = q, nmeans = k, df = df, sf = sf, cdf = cdf)
}

out <- list(generated_by = "tools/r-reference/studentized_range.R", r_version = R.version.string,
            ptukey = cases)
path <- "tests/data/stats/studentized_range_reference.json"
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, pretty = FALSE), path)
cat("wrote", path, "\n")
