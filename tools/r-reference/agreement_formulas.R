# The agreement statistics by their published formulas, shared by survival_agreement.R and
# agreement_strata.R (sourced from the repository root).

# Fleiss' kappa with its standard error under H0 (Fleiss 1971) over the listed categories: m holds
# one row per subject and one column per rater.
fleiss_formula <- function(m, cats) {
  counts <- t(apply(m, 1, function(row) sapply(cats, function(c) sum(row == c))))
  N <- nrow(counts); nr <- sum(counts[1, ])
  pj <- colSums(counts) / (N * nr)
  Pi <- (rowSums(counts^2) - nr) / (nr * (nr - 1))
  pe <- sum(pj^2)
  kap <- (mean(Pi) - pe) / (1 - pe)
  se0 <- sqrt(max(0, 2 * (pe - (2 * nr - 3) * pe^2 + 2 * (nr - 2) * sum(pj^3)))) / ((1 - pe) * sqrt(N * nr * (nr - 1)))
  list(kappa = kap, se0 = se0, z = kap / se0, p = 2 * pnorm(-abs(kap / se0)), p_e = pe, marginals = pj,
       lower = kap - qnorm(0.975) * se0, upper = kap + qnorm(0.975) * se0, n = N)
}

# Kendall's W with the tie correction: m holds one row per subject and one column per rater.
kendall_formula <- function(m) {
  ranks <- apply(m, 2, rank)
  R <- rowSums(ranks); N <- nrow(m); mm <- ncol(m)
  S <- sum((R - mean(R))^2)
  Tt <- sum(apply(m, 2, function(col) { t <- table(col); sum(t^3 - t) }))
  W <- 12 * S / (mm^2 * (N^3 - N) - mm * Tt)
  list(W = W, chi2 = mm * (N - 1) * W, df = N - 1, p = pchisq(mm * (N - 1) * W, N - 1, lower.tail = FALSE))
}
