#!/usr/bin/env Rscript
# Reference values for the Kaplan-Meier estimate and log-rank tests, the ROC curve, the normality
# report and rater agreement (src/stats/{kaplan_meier,roc,agreement}.*, the analyses over them),
# written to tests/data/stats/survival_agreement_reference.json with the data they were computed
# on. Every entry names the R calls that produced it. Run from the repository root:
#   Rscript tools/r-reference/survival_agreement.R
# Needs r-base-core, r-cran-survival, r-cran-proc, r-cran-mass, r-cran-psych, r-cran-nortest and
# r-cran-jsonlite.
suppressPackageStartupMessages({
  library(jsonlite); library(survival); library(pROC); library(MASS); library(psych); library(nortest)
})
source("tools/r-reference/agreement_formulas.R")

num <- function(x) { x <- as.numeric(x); ifelse(is.infinite(x), ifelse(x > 0, "inf", "-inf"), x) }

# ---- Kaplan-Meier ----
km_case <- function(label, time, event, group) {
  call <- sprintf("survfit(Surv(time, event) ~ group, data = %s, conf.type = \"log-log\")", label)
  est <- function(t, e) {
    f <- survfit(Surv(t, e) ~ 1, conf.type = "log-log")
    q <- quantile(f, 0.5)
    # quantile() gives NA for a curve that never falls to one half: written as "inf" (not reached).
    unreached <- function(x) ifelse(is.na(x), Inf, x)
    list(time = f$time, surv = f$surv, lower = num(f$lower), upper = num(f$upper),
         n_risk = f$n.risk, n_event = f$n.event, n_censor = f$n.censor,
         median = num(unreached(q$quantile)), median_lower = num(unreached(q$lower)),
         median_upper = num(unreached(q$upper)),
         at_mean = summary(f, times = mean(t), extend = TRUE)$surv,
         at_mean_lower = summary(f, times = mean(t), extend = TRUE)$lower,
         at_mean_upper = summary(f, times = mean(t), extend = TRUE)$upper)
  }
  levels <- sort(unique(group))
  groups <- lapply(levels, function(g) est(time[group == g], event[group == g]))
  sd_all <- survdiff(Surv(time, event) ~ group)
  pairs <- list(); ps <- c()
  for (i in seq_along(levels)) for (j in seq_along(levels)) if (i < j) {
    sel <- group %in% levels[c(i, j)]
    s <- survdiff(Surv(time[sel], event[sel]) ~ group[sel])
    p <- pchisq(s$chisq, length(s$n) - 1, lower.tail = FALSE)
    pairs[[length(pairs) + 1]] <- list(a = i - 1, b = j - 1, chisq = s$chisq, p = p)
    ps <- c(ps, p)
  }
  holm <- p.adjust(ps, "holm")
  for (k in seq_along(pairs)) pairs[[k]]$p_holm <- holm[k]
  list(label = label, call = call,
       pair_call = "survdiff(Surv(time, event) ~ group) on each pair; p.adjust(p, \"holm\")",
       time = time, event = event, group = group, levels = levels,
       groups = groups, overall = est(time, event),
       logrank = list(chisq = sd_all$chisq, df = length(sd_all$n) - 1,
                      p = pchisq(sd_all$chisq, length(sd_all$n) - 1, lower.tail = FALSE)),
       pairs = pairs)
}

km <- list(
  km_case("lung", lung$time, as.integer(lung$status == 2), lung$sex),
  km_case("veteran", veteran$time, veteran$status, as.character(veteran$celltype)),
  km_case("aml", aml$time, aml$status, as.character(aml$x)),
  km_case("ovarian", ovarian$futime, ovarian$fustat, ovarian$rx))

# ---- ROC ----
roc_case <- function(label, score, outcome) {
  ok <- complete.cases(score, outcome)
  score <- score[ok]; outcome <- as.character(outcome[ok])
  cls <- sort(unique(outcome)); pos <- cls[2]
  y <- as.integer(outcome == pos)
  r <- roc(y, score, direction = "<", levels = c(0, 1), quiet = TRUE)
  a <- as.numeric(auc(r))
  np <- sum(y); nn <- sum(1 - y)
  q1 <- a / (2 - a); q2 <- 2 * a^2 / (1 + a)
  se <- sqrt(max((a * (1 - a) + (np - 1) * (q1 - a^2) + (nn - 1) * (q2 - a^2)) / (np * nn), 0))
  th <- c(Inf, sort(unique(score), decreasing = TRUE))
  sens <- sapply(th, function(t) mean(score[y == 1] >= t))
  spec <- sapply(th, function(t) mean(score[y == 0] < t))
  j <- sens + spec - 1
  best <- which.max(j)
  all <- coords(r, "all", ret = c("threshold", "sensitivity", "specificity"), transpose = FALSE)
  pred <- score >= th[best]
  tp <- sum(pred & y == 1); fp <- sum(pred & y == 0)
  # Average precision as the step-wise sum over the distinct thresholds.
  prec <- sapply(th[-1], function(t) sum(score >= t & y == 1) / sum(score >= t))
  rec <- sens[-1]
  ap <- sum(diff(c(0, rec)) * prec)
  z <- (a - 0.5) / se
  list(label = label, call = sprintf("roc(y, score, direction = \"<\") on %s; auc(r)", label),
       formula = "Hanley-McNeil se; sensitivity = mean(cases >= t), specificity = mean(controls < t) at t in c(Inf, unique scores)",
       score = score, outcome = outcome, pos_label = pos,
       auc = a, se = se, lower = max(0, a - 1.96 * se), upper = min(1, a + 1.96 * se), z = z,
       p = 2 * pnorm(-abs(z)), thresholds = num(th), sensitivity = sens, specificity = spec,
       best_idx = best - 1, youden_j = j[best], proc_best_j = max(all$sensitivity + all$specificity - 1),
       best_threshold = th[best], ppv = tp / (tp + fp), ap = ap)
}
data(aSAH)
roc_cases <- list(roc_case("aSAH", aSAH$s100b, aSAH$outcome),
                  roc_case("Pima.tr", Pima.tr$glu, Pima.tr$type),
                  roc_case("Pima.tr_bmi", Pima.tr$bmi, Pima.tr$type))

# ---- normality report ----
g1 <- function(x) { m <- mean(x); mean((x - m)^3) / mean((x - m)^2)^1.5 }
g2 <- function(x) { m <- mean(x); mean((x - m)^4) / mean((x - m)^2)^2 - 3 }
norm_subset <- function(label, x) {
  s <- shapiro.test(x); a2 <- if (length(x) > 7) unname(ad.test(x)$statistic) else NA
  list(label = label, n = length(x), W = unname(s$statistic), p = s$p.value,
       skewness = g1(x), kurtosis = g2(x), A2 = a2)
}
mt <- mtcars
normality <- list(call = "shapiro.test(x); nortest::ad.test(x)$statistic; moment g1 and g2",
                  values = mt$mpg, groups = mt$cyl,
                  subsets = c(list(norm_subset("All data", mt$mpg)),
                              lapply(sort(unique(mt$cyl)), function(g) norm_subset(as.character(g), mt$mpg[mt$cyl == g]))))

# ---- rater agreement ----
set.seed(20)
n <- 60
truth <- sample(1:5, n, replace = TRUE, prob = c(0.3, 0.3, 0, 0.25, 0.15))  # category 3 unused by the truth
noisy <- function(x, p) { flip <- runif(length(x)) < p; x[flip] <- sample(c(1, 2, 4, 5), sum(flip), TRUE); x }
r1 <- noisy(truth, 0.2); r2 <- noisy(truth, 0.3); r3 <- noisy(truth, 0.35)
r2[c(5, 17)] <- 3  # a category only one rater uses
r1[c(8)] <- NA; r3[c(30, 31)] <- NA  # gaps
ok <- complete.cases(r1, r2, r3)
cats <- sort(unique(c(r1[ok], r2[ok], r3[ok])))
k <- length(cats)

tab_of <- function(a, b) table(factor(a, levels = cats), factor(b, levels = cats))
h0_var <- function(tab, w) {
  p <- tab / sum(tab); rs <- rowSums(p); cs <- colSums(p)
  wi <- as.vector(w %*% cs); wj <- as.vector(t(w) %*% rs)
  pe <- sum(w * outer(rs, cs))
  (sum(outer(rs, cs) * (w - outer(wi, wj, "+"))^2) - pe^2) / (sum(tab) * (1 - pe)^2)
}
# The large-sample variance of Fleiss, Cohen and Everitt (1969), by formula. psych::cohen.kappa
# agrees for the unweighted kappa but not for weighted ones: its rowSums(w * rs) weighs row j's
# weights by p_j. instead of each cell's own row marginal, so its weighted variance is not the
# published one. The weighted variances and bounds are therefore taken from this formula, the
# weighted kappas themselves from psych.
fce_var <- function(tab, w) {
  p <- tab / sum(tab); rs <- rowSums(p); cs <- colSums(p)
  wi <- as.vector(w %*% cs); wj <- as.vector(t(w) %*% rs)
  po <- sum(w * p); pe <- sum(w * outer(rs, cs)); kw <- (po - pe) / (1 - pe)
  (sum(p * (w - outer(wi, wj, "+") * (1 - kw))^2) - (kw - pe * (1 - kw))^2) / (sum(tab) * (1 - pe)^2)
}
kappa_case <- function(a, b, label) {
  ok2 <- complete.cases(a, b)
  tab <- tab_of(a[ok2], b[ok2])
  lin <- 1 - abs(outer(seq_len(k), seq_len(k), "-")) / (k - 1)
  quad <- 1 - outer(seq_len(k), seq_len(k), "-")^2 / (k - 1)^2
  ident <- diag(k)
  ck_l <- suppressWarnings(cohen.kappa(unclass(tab), w = lin))
  ck_q <- suppressWarnings(cohen.kappa(unclass(tab), w = quad))
  v0 <- h0_var(tab, ident)
  list(label = label, call = "psych::cohen.kappa(table, w = linear or quadratic agreement weights); FCE (1969) and H0 variances by formula",
       a = a, b = b, table = unclass(tab), n = sum(tab),
       kappa = ck_l$kappa, var = ck_l$var.kappa, lower = ck_l$confid[1, 1], upper = ck_l$confid[1, 3],
       se0 = sqrt(v0), z = ck_l$kappa / sqrt(v0), p = 2 * pnorm(-abs(ck_l$kappa / sqrt(v0))),
       linear = ck_l$weighted.kappa, linear_var = ck_l$var.weighted,
       linear_lower = ck_l$confid[2, 1], linear_upper = ck_l$confid[2, 3],
       quadratic = ck_q$weighted.kappa, quadratic_var = ck_q$var.weighted,
       quadratic_lower = ck_q$confid[2, 1], quadratic_upper = ck_q$confid[2, 3],
       linear_se0 = sqrt(h0_var(tab, lin)), quadratic_se0 = sqrt(h0_var(tab, quad)),
       fce_var = fce_var(tab, ident), linear_fce_var = fce_var(tab, lin), quadratic_fce_var = fce_var(tab, quad),
       linear_fce_lower = max(-1, ck_l$weighted.kappa - qnorm(0.975) * sqrt(fce_var(tab, lin))),
       linear_fce_upper = min(1, ck_l$weighted.kappa + qnorm(0.975) * sqrt(fce_var(tab, lin))),
       quadratic_fce_lower = max(-1, ck_q$weighted.kappa - qnorm(0.975) * sqrt(fce_var(tab, quad))),
       quadratic_fce_upper = min(1, ck_q$weighted.kappa + qnorm(0.975) * sqrt(fce_var(tab, quad))))
}
cohen <- list(kappa_case(r1, r2, "r1_r2"), kappa_case(r1, r3, "r1_r3"), kappa_case(r2, r3, "r2_r3"))

# Fleiss' kappa with its H0 standard error (Fleiss 1971), by formula.
fleiss_all <- fleiss_formula(cbind(r1, r2, r3)[ok, ], cats)

# Kendall's W with the tie correction, by formula; chi-squared cross-checked by friedman.test.
set.seed(21)
base <- round(rnorm(25, 50, 10))
k1 <- base + round(rnorm(25, 0, 4)); k2 <- base + round(rnorm(25, 0, 6)); k3 <- round(base / 5)  # ties
k2[c(3, 9)] <- NA
kok <- complete.cases(k1, k2, k3)
km_mat <- cbind(k1, k2, k3)[kok, ]
kendall <- c(kendall_formula(km_mat), list(
  call = "W by formula with tie correction; friedman.test(t(matrix)) for chi-squared; cor(method = \"spearman\")",
  friedman_chi2 = unname(friedman.test(t(km_mat))$statistic),
  rho = cor(km_mat, method = "spearman"), k1 = k1, k2 = k2, k3 = k3))

# Binary metrics: Wilson intervals and the exact McNemar test.
b1 <- ifelse(r1 >= 4, "yes", "no"); b2 <- ifelse(r2 >= 4, "yes", "no")
bok <- complete.cases(b1, b2)
bt <- table(factor(b1[bok], levels = c("no", "yes")), factor(b2[bok], levels = c("no", "yes")))
d <- bt[1, 1]; b <- bt[1, 2]; c <- bt[2, 1]; a <- bt[2, 2]
wil <- function(x, n) as.numeric(prop.test(x, n, correct = FALSE)$conf.int)
ckb <- suppressWarnings(cohen.kappa(unclass(bt)))
binary <- list(call = "prop.test(x, n, correct = FALSE)$conf.int; binom.test(b, b + c)$p.value; psych::cohen.kappa",
               a_ratings = b1, b_ratings = b2, a = a, b = b, c = c, d = d,
               opa = (a + d) / sum(bt), opa_ci = wil(a + d, sum(bt)),
               ppa = 2 * a / (2 * a + b + c), npa = 2 * d / (2 * d + b + c),
               ppa_ref2 = a / (a + b), ppa_ci_ref2 = wil(a, a + b), npa_ref2 = d / (d + c), npa_ci_ref2 = wil(d, d + c),
               mcnemar_p = binom.test(b, b + c)$p.value, kappa = ckb$kappa, var = ckb$var.kappa,
               wilson_5_10 = wil(5, 10), wilson_10_10 = wil(10, 10))

out <- list(r_version = R.version.string, survival = as.character(packageVersion("survival")),
            pROC = as.character(packageVersion("pROC")), psych = as.character(packageVersion("psych")),
            kaplan_meier = km, roc = roc_cases, normality = normality,
            ratings = list(r1 = r1, r2 = r2, r3 = r3, categories = cats),
            cohen = cohen, fleiss = c(fleiss_all, list(call = "Fleiss (1971) kappa and SE0 by formula")),
            kendall = kendall, binary = binary)
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, na = "null", pretty = FALSE),
           "tests/data/stats/survival_agreement_reference.json")
