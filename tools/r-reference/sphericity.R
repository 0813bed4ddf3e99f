#!/usr/bin/env Rscript
# Reference values for the sphericity of the repeated-measures ANOVA: Mauchly's test and the
# Greenhouse-Geisser and Huynh-Feldt corrections of the condition's F test, written to
# tests/data/stats/sphericity_reference.json. Each design is a wide table (one row per subject, one
# column per condition) taken from the data-set fixtures; every value names its R call.
# First route:  summary(car::Anova(lm(Y ~ 1), idata, idesign = ~cond, type = 3), multivariate = FALSE)
# Second route: afex::aov_ez on the long form, anova(fit, correction = "GG" / "HF") and its Mauchly
#               test, checked here to agree with the first before anything is written.
# Run from the repository root (after datasets.R):  Rscript tools/r-reference/sphericity.R
# Needs r-base-core, r-cran-car, r-cran-afex and r-cran-jsonlite.
suppressPackageStartupMessages({
  library(jsonlite)
  library(car)
  library(afex)
})

ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")))
ob <- ds("OBrienKaiser")
rounding <- read.csv("tests/data/stats/k_group_rounding.csv", check.names = FALSE)
rounding_wide <- reshape(rounding, idvar = "Subject", timevar = "Condition", direction = "wide")

car_route <- function(mat) {
  cond <- factor(colnames(mat), levels = colnames(mat))
  fit <- Anova(lm(mat ~ 1), idata = data.frame(cond = cond), idesign = ~cond, type = 3)
  s <- suppressWarnings(summary(fit, multivariate = FALSE))
  uni <- s$univariate.tests["cond", ]
  r <- list(F = uni[["F value"]], df_num = uni[["num Df"]], df_den = uni[["den Df"]], p = uni[["Pr(>F)"]])
  if (!("cond" %in% rownames(s$sphericity.tests))) return(c(r, list(testable = FALSE)))
  adj <- s$pval.adjustments["cond", ]
  mau <- s$sphericity.tests["cond", ]
  hf <- min(1, adj[["HF eps"]])
  c(r, list(testable = TRUE, mauchly_w = mau[["Test statistic"]], mauchly_p = mau[["p-value"]],
            gg_epsilon = adj[["GG eps"]], gg_df_num = adj[["GG eps"]] * r$df_num,
            gg_df_den = adj[["GG eps"]] * r$df_den, gg_p = adj[["Pr(>F[GG])"]],
            hf_estimate = adj[["HF eps"]], hf_epsilon = hf, hf_df_num = hf * r$df_num, hf_df_den = hf * r$df_den,
            hf_p = adj[["Pr(>F[HF])"]]))
}

# afex names the long form's columns itself; its corrected tables give the df and p, its summary
# (car's, on afex's own fit) Mauchly's test.
afex_route <- function(mat) {
  long <- data.frame(id = factor(rep(seq_len(nrow(mat)), times = ncol(mat))),
                     cond = factor(rep(paste0("c", seq_len(ncol(mat))), each = nrow(mat))),
                     y = as.vector(mat))
  fit <- suppressMessages(aov_ez("id", "y", long, within = "cond"))
  gg <- anova(fit, correction = "GG", es = "none")
  hf <- anova(fit, correction = "HF", es = "none")
  mau <- suppressWarnings(summary(fit))$sphericity.tests
  list(mauchly_w = mau["cond", "Test statistic"], mauchly_p = mau["cond", "p-value"],
       gg_df_num = gg[["num Df"]], gg_df_den = gg[["den Df"]], gg_p = gg[["Pr(>F)"]],
       hf_df_num = hf[["num Df"]], hf_df_den = hf[["den Df"]], hf_p = hf[["Pr(>F)"]])
}

case <- function(name, mat, note) {
  mat <- as.matrix(mat)
  r <- car_route(mat)
  if (isTRUE(r$testable)) {
    a <- afex_route(mat)
    for (key in names(a)) stopifnot(isTRUE(all.equal(a[[key]], r[[key]], tolerance = 1e-10)))
  }
  c(list(name = name, note = note, conditions = colnames(mat), data = unname(split(mat, row(mat)))), r,
    list(alpha = 0.05, corrected = isTRUE(r$testable) && r$mauchly_p < 0.05))
}

cases <- list(
  case("obrien_kaiser_pre", ob[, paste0("pre.", 1:5)],
       "OBrienKaiser pre.1-5 (16 subjects, 5 conditions): Mauchly rejects, the corrected p is ten times the F test's"),
  case("crossing", ob[, c("pre.1", "pre.5", "post.1")],
       "OBrienKaiser pre.1, pre.5, post.1: Mauchly rejects; the F test's p is below 0.05, the corrected one above"),
  case("holding", ob[, c("pre.1", "post.1", "post.5")],
       "OBrienKaiser pre.1, post.1, post.5: Mauchly does not reject; Huynh-Feldt's estimate exceeds 1 and is capped"),
  case("rounding", rounding_wide[, paste0("Value.", c("Narrow Angle", "Round Out", "Wide Angle"))],
       "RoundingTimes (k_group_rounding.csv, conditions ascending): Mauchly rejects at 0.031"),
  case("too_few_subjects", ob[1:3, paste0("pre.", 1:5)],
       "3 subjects, 5 conditions: the error covariance is singular and car reports no sphericity test")
)

out <- list(generated_by = "tools/r-reference/sphericity.R", r_version = R.version.string,
            car_version = as.character(packageVersion("car")), afex_version = as.character(packageVersion("afex")),
            call = "summary(car::Anova(lm(Y ~ 1), idata = data.frame(cond), idesign = ~cond, type = 3), multivariate = FALSE)",
            second_route = "afex::aov_ez('id', 'y', long, within = 'cond'); anova(fit, correction = 'GG' / 'HF')",
            hf_note = "hf_estimate is car's 'HF eps'; hf_epsilon = min(1, hf_estimate), as car's Pr(>F[HF]) uses it",
            cases = cases)
writeLines(toJSON(out, auto_unbox = TRUE, digits = NA, pretty = TRUE, na = "null"),
           "tests/data/stats/sphericity_reference.json")
