#!/usr/bin/env Rscript
# Runs the R code of every analysis page of the guide (docs/en/analyses/*.md) on a small example
# and compares its numbers with the driver's (torvenix-cli analyze) on the same data. Prints one
# line per number and ends non-zero when one differs. Run from the repository root after a build:
#   Rscript tools/guide/check-r-calls.R [build/bin/torvenix-cli]
# Needs r-base-core, r-cran-jsonlite, r-cran-survival, r-cran-car, r-cran-nnet, r-cran-proc and
# r-cran-psych. The examples are the data-set fixtures of tools/r-reference/datasets.R and small
# tables written here to a temporary folder.
suppressPackageStartupMessages(library(jsonlite))
args <- commandArgs(trailingOnly = TRUE)
cli <- if (length(args) > 0) args[1] else "build/bin/torvenix-cli"
na_markers <- c("", "NA", "N/A", "n/a", "NaN", "nan", "NULL", "null", "None", "#N/A", "<NA>")
ds_file <- function(name) file.path("tests/data/datasets", paste0(name, ".csv"))
tmp <- tempfile("guide-r-"); dir.create(tmp)

# Small tables of our own: ratings of 40 subjects by three raters, four scores, a binary method
# against a reference, the same scores in long form, lung's status recoded 0/1, sleep wide.
set.seed(7); n <- 40
truth <- sample(c("low", "mid", "high"), n, TRUE)
noisy <- function(p) { x <- truth; f <- runif(n) < p; x[f] <- sample(c("low", "mid", "high"), sum(f), TRUE); x }
s <- round(rnorm(n, 50, 10), 1); sc <- function() round(s + rnorm(n, 0, 6), 1)
b <- rbinom(n, 1, 0.5); bn <- function(p) ifelse(runif(n) < p, 1 - b, b)
agree <- data.frame(r1 = noisy(0.2), r2 = noisy(0.3), r3 = noisy(0.4), s1 = sc(), s2 = sc(), s3 = sc(), s4 = sc(),
                    m = bn(0.15), ref = b)
write.csv(agree, file.path(tmp, "agree.csv"), row.names = FALSE)
long <- data.frame(subj = rep(seq_len(n), each = 3), cond = rep(c("s1", "s2", "s3"), n),
                   score = c(t(as.matrix(agree[, c("s1", "s2", "s3")]))))
write.csv(long, file.path(tmp, "long.csv"), row.names = FALSE)
lung <- read.csv(ds_file("lung"), na.strings = na_markers)
write.csv(data.frame(time = lung$time, event = lung$status - 1, sex = lung$sex), file.path(tmp, "lung01.csv"),
          row.names = FALSE)

# One case per analysis: the page, the data, the driver's arguments, the variables the page's code
# reads, and the numbers to compare: driver path (into "numbers") = R expression after the code.
case <- function(page, data, cli_args, bind, checks) list(page = page, data = data, cli_args = cli_args,
                                                         bind = bind, checks = checks)
cases <- list(
  case("chi_squared", ds_file("survey"), c("--test", "Chi-Squared Test", "--v1", "Sex", "--v2", "Smoke"),
       quote({ a <- d$Sex; b <- d$Smoke }),
       list(statistic = quote(x2$statistic), p = quote(x2$p.value), df = quote(x2$parameter), cohens_w = quote(w))),
  case("chi_squared", ds_file("mtcars"), c("--test", "Chi-Squared Test", "--v1", "am", "--v2", "vs"),
       quote({ a <- d$am; b <- d$vs }),
       list(statistic = quote(x2$statistic), p = quote(x2$p.value), cohens_w = quote(w))),
  case("ttest", ds_file("ToothGrowth"), c("--test", "T-Test", "--v1", "len", "--v2", "supp"),
       quote({ y <- d$len; g <- d$supp }),
       # ToothGrowth lists VC first, so the driver's difference is VC - OJ, R's OJ - VC.
       list(statistic = quote(-tt$statistic), df = quote(tt$parameter), p = quote(tt$p.value))),
  case("mann_whitney", ds_file("ToothGrowth"), c("--test", "Mann-Whitney U Test", "--v1", "len", "--v2", "supp"),
       quote({ y <- d$len; g <- d$supp }),
       list(statistic = quote(30 * 30 - mw$statistic), p = quote(mw$p.value))),
  case("anova", ds_file("PlantGrowth"), c("--test", "ANOVA (Analysis of Variance)", "--v1", "weight", "--v2", "group"),
       quote({ y <- d$weight; g <- d$group }),
       list(anova_table.between.f = quote(a$`F value`[1]), anova_table.between.p = quote(a$`Pr(>F)`[1]))),
  case("kruskal", ds_file("PlantGrowth"), c("--test", "Kruskal-Wallis H Test", "--v1", "weight", "--v2", "group"),
       quote({ y <- d$weight; g <- d$group }),
       list(statistic = quote(kw$statistic), p = quote(kw$p.value))),
  case("pearson", ds_file("mtcars"), c("--test", "Pearson Correlation Test", "--v1", "mpg", "--v2", "wt"),
       quote({ x <- d$mpg; y <- d$wt }), list(r = quote(ct$estimate), t = quote(ct$statistic), p = quote(ct$p.value))),
  case("spearman", ds_file("mtcars"), c("--test", "Spearman Correlation Test", "--v1", "mpg", "--v2", "wt"),
       quote({ x <- d$mpg; y <- d$wt }), list(r = quote(ct$estimate), p = quote(ct$p.value))),
  case("kaplan_meier", file.path(tmp, "lung01.csv"),
       c("--test", "Kaplan-Meier Analysis", "--v1", "time", "--v2", "event", "--v3", "sex"),
       quote({ time <- d$time; event <- d$event; g <- d$sex }),
       list(groups.1.median = quote(summary(fit)$table[1, "median"]),
            groups.1.median_lower = quote(summary(fit)$table[1, "0.95LCL"]),
            groups.2.median_upper = quote(summary(fit)$table[2, "0.95UCL"]),
            logrank.chi2 = quote(lr$chisq), logrank.p = quote(pchisq(lr$chisq, 1, lower.tail = FALSE)))),
  case("wilcoxon", ds_file("sleep"), c("--test", "Wilcoxon Signed-Rank Test", "--v1", "extra", "--v2", "group",
                                       "--subject", "ID"),
       quote({ before <- d$extra[d$group == 1]; after <- d$extra[d$group == 2] }),
       list(statistic = quote(wx$statistic), p = quote(wx$p.value))),
  case("paired_ttest", ds_file("sleep"), c("--test", "Paired T-Test Analysis", "--v1", "extra", "--v2", "group",
                                           "--subject", "ID"),
       quote({ before <- d$extra[d$group == 1]; after <- d$extra[d$group == 2] }),
       list(statistic = quote(pt$statistic), df = quote(pt$parameter), p = quote(pt$p.value))),
  case("manova", ds_file("mtcars"), c("--test", "MANOVA (Multivariate Analysis of Variance)", "--v1", "mpg",
                                      "--v2", "cyl,am"),
       quote({ y <- d$mpg; a <- factor(d$cyl); b <- factor(d$am) }),
       list(anova_table.cyl.f = quote(av$`F value`[1]), anova_table.am.p = quote(av$`Pr(>F)`[2]),
            `anova_table.cyl:am.f` = quote(av$`F value`[3]))),
  case("two_way_anova", ds_file("mtcars"), c("--test", "Two-Way ANOVA (Analysis of Variance)", "--v1", "mpg",
                                             "--v2", "cyl", "--v3", "am"),
       quote({ y <- d$mpg; a <- factor(d$cyl); b <- factor(d$am) }),
       list(`anova_table.C(cyl).f` = quote(av$`F value`[1]), `anova_table.C(am).p` = quote(av$`Pr(>F)`[2]),
            `anova_table.C(cyl):C(am).p` = quote(av$`Pr(>F)`[3]))),
  case("repeated_anova", file.path(tmp, "long.csv"), c("--test", "Repeated Measures ANOVA", "--v1", "score",
                                                       "--v2", "cond", "--subject", "subj"),
       quote({ Y <- sapply(split(d$score, d$cond), identity) }),
       list(statistic = quote(ra$univariate.tests["cond", "F value"]),
            anova_table.condition.p = quote(ra$univariate.tests["cond", "Pr(>F)"]),
            sphericity.mauchly.w = quote(ra$sphericity.tests["cond", "Test statistic"]),
            sphericity.mauchly.p = quote(ra$sphericity.tests["cond", "p-value"]),
            sphericity.greenhouse_geisser.epsilon = quote(ra$pval.adjustments["cond", "GG eps"]),
            sphericity.greenhouse_geisser.p = quote(ra$pval.adjustments["cond", "Pr(>F[GG])"]),
            sphericity.huynh_feldt.epsilon_estimate = quote(ra$pval.adjustments["cond", "HF eps"]),
            sphericity.huynh_feldt.p = quote(ra$pval.adjustments["cond", "Pr(>F[HF])"]),
            # The p that stands: the Greenhouse-Geisser one where Mauchly's test rejects.
            p = quote(if (ra$sphericity.tests["cond", "p-value"] < 0.05) ra$pval.adjustments["cond", "Pr(>F[GG])"]
                      else ra$univariate.tests["cond", "Pr(>F)"]))),
  case("ancova", ds_file("cats"), c("--test", "ANCOVA (Analysis of Covariance)", "--v1", "Hwt", "--v2", "Sex",
                                    "--v3", "Bwt"),
       quote({ y <- d$Hwt; g <- d$Sex; cov <- d$Bwt }),
       list(f = quote(av$`F value`[1]), p = quote(av$`Pr(>F)`[1]), anova_table.Bwt.f = quote(av$`F value`[2]),
            interaction_p = quote(slopes$`Pr(>F)`[3]))),
  case("friedman", file.path(tmp, "long.csv"), c("--test", "Friedman Test Analysis", "--v1", "score", "--v2", "cond",
                                                 "--subject", "subj"),
       quote({ c1 <- agree$s1; c2 <- agree$s2; c3 <- agree$s3 }),
       list(statistic = quote(fr$statistic), p = quote(fr$p.value))),
  case("partial_pearson", ds_file("mtcars"), c("--test", "Partial Pearson Correlation Test", "--v1", "mpg",
                                               "--v2", "hp", "--v3", "wt"),
       quote({ x <- d$mpg; y <- d$hp; z <- d$wt }), list(r = quote(r), t = quote(t), p = quote(p))),
  case("partial_spearman", ds_file("mtcars"), c("--test", "Partial Spearman Correlation Test", "--v1", "mpg",
                                                "--v2", "hp", "--v3", "wt"),
       quote({ x <- d$mpg; y <- d$hp; z <- d$wt }), list(r = quote(r), t = quote(t), p = quote(p))),
  case("simple_linear_reg", ds_file("mtcars"), c("--test", "Simple Linear Regression", "--v1", "mpg", "--v2", "wt"),
       quote({ y <- d$mpg; x <- d$wt }),
       list(slope = quote(fit$coefficients[2, 1]), slope_se = quote(fit$coefficients[2, 2]),
            intercept = quote(fit$coefficients[1, 1]), r_squared = quote(fit$r.squared),
            f = quote(fit$fstatistic[1]), ci_low = quote(ci[2, 1]), ci_high = quote(ci[2, 2]))),
  case("multiple_linear_reg", ds_file("mtcars"), c("--test", "Multiple Linear Regression", "--v1", "mpg",
                                                   "--v2", "wt,hp"),
       quote({ y <- d$mpg; x1 <- d$wt; x2 <- d$hp }),
       list(r_squared = quote(fit$r.squared), adj_r_squared = quote(fit$adj.r.squared),
            f = quote(fit$fstatistic[1]))),
  case("multiple_logreg", ds_file("birthwt"), c("--test", "Multiple Logical Regression", "--v1", "low",
                                                "--v2", "age,lwt"),
       quote({ y <- d$low; x1 <- d$age; x2 <- d$lwt }),
       list(log_likelihood = quote(as.numeric(logLik(m))), aic = quote(AIC(m)), lr_statistic = quote(lrt$Deviance[2]),
            lr_p = quote(lrt$`Pr(>Chi)`[2]))),
  case("multinomial_logreg", ds_file("birthwt"), c("--test", "Multiple Multinomial Regression", "--v1", "race",
                                                   "--v2", "age,lwt"),
       quote({ y <- factor(d$race); x1 <- d$age; x2 <- d$lwt }),
       list(log_likelihood = quote(as.numeric(logLik(m))), lr_statistic = quote(as.numeric(lr)))),
  case("scheirer_ray_hare", ds_file("warpbreaks"), c("--test", "Scheirer-Ray-Hare Test", "--v1", "breaks",
                                                     "--v2", "wool", "--v3", "tension"),
       quote({ y <- d$breaks; f1 <- d$wool; f2 <- d$tension }),
       list(h_a = quote(H[1]), h_b = quote(H[2]), h_ab = quote(H[3]), p_a = quote(p[1]), p_b = quote(p[2]),
            p_ab = quote(p[3]))),
  case("theil_sen", ds_file("mtcars"), c("--test", "Theil-Sen Regression", "--v1", "mpg", "--v2", "wt"),
       quote({ y <- d$mpg; x <- d$wt }),
       list(slope = quote(slope), intercept = quote(intercept), tau = quote(kt$estimate), p = quote(kt$p.value))),
  case("roc_curve", ds_file("birthwt"), c("--test", "ROC Curve Analysis", "--v1", "lwt", "--v2", "low"),
       quote({ score <- d$lwt; class <- d$low }),
       list(auc = quote(as.numeric(auc)))),
  case("shapiro_wilk", ds_file("mtcars"), c("--test", "Normality Test (Shapiro-Wilk)", "--v1", "mpg"),
       quote({ x <- d$mpg }), list(W = quote(sw$statistic), p = quote(sw$p.value))),
  case("kendall_w", file.path(tmp, "agree.csv"), c("--test", "Kendall's W (Coefficient of Concordance)", "--v1", "s1",
                                                   "--v2", "s1,s2,s3,s4"),
       quote({ ratings <- as.matrix(d[, c("s1", "s2", "s3", "s4")]) }),
       list(W = quote(W), chi2 = quote(chi2), p = quote(p))),
  case("cohen_kappa", file.path(tmp, "agree.csv"), c("--test", "Cohen's Kappa (Pairwise Agreement)", "--v1", "r1",
                                                     "--v2", "r2"),
       quote({ r1 <- d$r1; r2 <- d$r2 }),
       list(kappa = quote(ck$kappa), lower = quote(ck$confid[1, 1]), upper = quote(ck$confid[1, 3]))),
  case("fleiss_kappa", file.path(tmp, "agree.csv"), c("--test", "Fleiss' Kappa (Multi-Rater Agreement)", "--v1", "r1",
                                                      "--v2", "r1,r2,r3"),
       quote({ ratings <- as.matrix(d[, c("r1", "r2", "r3")]) }),
       list(kappa = quote(kappa), se0 = quote(se0), p = quote(p))),
  case("percent_agreement", file.path(tmp, "agree.csv"), c("--test", "Percent Agreement (OPA/PPA/NPA)", "--v1", "m",
                                                           "--v2", "ref"),
       quote({ m <- d$m; ref <- d$ref }),
       list(OPA = quote(opa), binary.PPA = quote(ppa), binary.NPA = quote(npa), OPA_lower = quote(opa_ci[1]),
            OPA_upper = quote(opa_ci[2])))
)

code_of <- function(page) {
  lines <- readLines(file.path("docs/en/analyses", paste0(page, ".md")), encoding = "UTF-8")
  open <- which(lines == "```r"); close <- which(lines == "```")
  close <- close[close > open[1]][1]
  paste(lines[(open[1] + 1):(close - 1)], collapse = "\n")
}

path_get <- function(x, path) {
  for (key in strsplit(path, ".", fixed = TRUE)[[1]]) { if (is.null(x[[key]])) return(NULL); x <- x[[key]] }
  x
}

failed <- 0
for (cs in cases) {
  out <- system2(cli, c("analyze", shQuote(cs$data), shQuote(cs$cli_args)), stdout = TRUE, stderr = FALSE)
  numbers <- fromJSON(paste(out, collapse = "\n"), simplifyVector = FALSE)$numbers
  env <- new.env()
  env$d <- read.csv(cs$data, na.strings = na_markers); env$agree <- agree
  eval(cs$bind, env)
  suppressWarnings(suppressMessages(eval(parse(text = code_of(cs$page)), env)))
  for (key in names(cs$checks)) {
    want <- as.numeric(eval(cs$checks[[key]], env))
    got <- path_get(numbers, key)
    got <- if (is.null(got)) NA else as.numeric(got)
    ok <- !is.na(got) && abs(got - want) <= 1e-6 * max(1, abs(want))
    if (!ok) failed <- failed + 1
    cat(sprintf("%-4s %-20s %-28s driver %.10g  R %.10g\n", if (ok) "ok" else "DIFF", cs$page, key, got, want))
  }
}
unlink(tmp, recursive = TRUE)
if (failed > 0) { cat(failed, "numbers differ\n"); quit(status = 1) }
cat("every number agrees\n")
