#!/usr/bin/env Rscript
# Reference values for the regressions of a Quick Statistics run over tests/data/quickstats/study.csv
# with the variables score (continuous), sex (binary) and group (categorical): each continuous or
# binary variable modelled on the other two. Written to tests/data/stats/quick_run_reference.json.
# Run from the repository root:  Rscript tools/r-reference/quick_run.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))
d <- read.csv("tests/data/quickstats/study.csv")
d$group <- factor(d$group, levels = sort(unique(d$group), method = "radix"))
d$sex <- factor(d$sex, levels = sort(unique(d$sex), method = "radix"))

# summary(lm(score ~ sex + group, data = d))
lin <- summary(lm(score ~ sex + group, data = d))
f <- lin$fstatistic
# glm(sex ~ score + group, family = binomial, data = d); LR test against glm(sex ~ 1, ...)
full <- glm(sex ~ score + group, family = binomial, data = d)
null <- glm(sex ~ 1, family = binomial, data = d)
lr <- null$deviance - full$deviance
out <- list(
  linear = list(call = "summary(lm(score ~ sex + group, data = d))",
                n = nrow(d), r_squared = lin$r.squared, adj_r_squared = lin$adj.r.squared,
                f = unname(f["value"]), df_model = unname(f["numdf"]), df_resid = unname(f["dendf"]),
                f_p = unname(pf(f["value"], f["numdf"], f["dendf"], lower.tail = FALSE))),
  logistic = list(call = "glm(sex ~ score + group, family = binomial, data = d) against glm(sex ~ 1, ...)",
                  n = nrow(d), aic = AIC(full), lr_statistic = lr, df_model = full$df.null - full$df.residual,
                  lr_p = pchisq(lr, full$df.null - full$df.residual, lower.tail = FALSE),
                  log_likelihood = as.numeric(logLik(full)))
)
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, pretty = TRUE), "tests/data/stats/quick_run_reference.json")
