#!/usr/bin/env Rscript
# Reference values for the pairwise tables of the factorial designs: Tukey's HSD of a response
# across the levels of one factor, and Dunn's test with the Bonferroni adjustment (by hand: the
# test is not in base R), written to tests/data/stats/pairwise_reference.json.
# Run from the repository root:  Rscript tools/r-reference/pairwise.R
# Needs r-base-core and r-cran-jsonlite.
suppressPackageStartupMessages(library(jsonlite))

out <- list(generated_by = "tools/r-reference/pairwise.R", r_version = R.version.string)
ds <- function(name) read.csv(file.path("tests/data/datasets", paste0(name, ".csv")))
# Levels as the program orders them: the factor's texts in byte order.
csort <- function(x) sort(x, method = "radix")

tukey_case <- function(dataset, response, group) {
  d <- ds(dataset)
  d <- d[!is.na(d[[group]]) & !is.na(d[[response]]), ]
  g <- factor(as.character(d[[group]]), levels = csort(unique(as.character(d[[group]]))))
  y <- d[[response]]
  t <- TukeyHSD(aov(y ~ g), conf.level = 0.95)$g
  # Rows "B-A": the mean of B minus the mean of A, A the earlier level.
  parts <- strsplit(rownames(t), "-", fixed = TRUE)
  list(call = sprintf("TukeyHSD(aov(%s ~ factor(%s)), conf.level = 0.95) on %s", response, group, dataset),
       dataset = dataset, response = response, group = group,
       group1 = sapply(parts, `[`, 2), group2 = sapply(parts, `[`, 1),
       diff = unname(t[, "diff"]), lower = unname(t[, "lwr"]), upper = unname(t[, "upr"]),
       p = unname(t[, "p adj"]))
}

dunn_case <- function(dataset, response, group) {
  d <- ds(dataset)
  d <- d[!is.na(d[[group]]) & !is.na(d[[response]]), ]
  g <- as.character(d[[group]]); y <- d[[response]]
  labels <- csort(unique(g)); k <- length(labels); N <- length(y)
  r <- rank(y); ties <- table(y)
  v <- N * (N + 1) / 12 - sum(ties^3 - ties) / (12 * (N - 1))
  m <- k * (k - 1) / 2
  g1 <- c(); g2 <- c(); p <- c()
  for (a in labels) for (b in labels) if (a != b) {
    z <- (mean(r[g == a]) - mean(r[g == b])) / sqrt(v * (1 / sum(g == a) + 1 / sum(g == b)))
    g1 <- c(g1, a); g2 <- c(g2, b); p <- c(p, min(1, 2 * pnorm(-abs(z)) * m))
  }
  list(call = sprintf("Dunn's z by hand on rank(%s) by %s (tie-corrected), min(1, 2*pnorm(-|z|)*m) on %s",
                      response, group, dataset),
       dataset = dataset, response = response, group = group, group1 = g1, group2 = g2, p = p)
}

out$tukey <- list(tukey_case("warpbreaks", "breaks", "tension"),
                  tukey_case("ToothGrowth", "len", "dose"),
                  tukey_case("mtcars", "mpg", "cyl"),
                  tukey_case("chickwts", "weight", "feed"))
out$dunn <- list(dunn_case("warpbreaks", "breaks", "tension"),
                 dunn_case("chickwts", "weight", "feed"))

writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, pretty = TRUE, na = "null"),
           "tests/data/stats/pairwise_reference.json")
