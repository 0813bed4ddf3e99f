# Reference values for the variable summary tests (tests/analysis/test_statvar_descriptives.cpp).
# Run from the repository root: Rscript tools/r-reference/statvar.R
library(nortest)
library(jsonlite)
g1 <- function(x) { m <- mean(x); mean((x - m)^3) / mean((x - m)^2)^1.5 }
g2 <- function(x) { m <- mean(x); mean((x - m)^4) / mean((x - m)^2)^2 - 3 }
entry <- function(x) {
  sw <- shapiro.test(x); ad <- ad.test(x)
  list(x = x,
       shapiro_w = list(call = "shapiro.test(x)$statistic", value = unname(sw$statistic)),
       shapiro_p = list(call = "shapiro.test(x)$p.value", value = sw$p.value),
       ad_a = list(call = "nortest::ad.test(x)$statistic", value = unname(ad$statistic)),
       skewness = list(call = "mean((x-m)^3)/mean((x-m)^2)^1.5", value = g1(x)),
       kurtosis = list(call = "mean((x-m)^4)/mean((x-m)^2)^2 - 3", value = g2(x)),
       mean = list(call = "mean(x)", value = mean(x)),
       sd = list(call = "sd(x)", value = sd(x)),
       q25 = list(call = "quantile(x, 0.25, type = 7)", value = unname(quantile(x, 0.25, type = 7))),
       q75 = list(call = "quantile(x, 0.75, type = 7)", value = unname(quantile(x, 0.75, type = 7))))
}
# Uniform values that Shapiro-Wilk rejects while the Anderson-Darling, skewness and kurtosis
# criteria pass (found by set.seed(454); round(runif(40, 0, 100), 1)).
set.seed(454)
sw_rejects <- round(runif(40, 0, 100), 1)
# Values close to normal.
set.seed(7)
near_normal <- round(rnorm(50, 20, 4), 2)
out <- list(generated_with = R.version.string,
            sw_rejects = entry(sw_rejects),
            near_normal = entry(near_normal),
            three_values = entry(read.csv("tests/data/statvar/three_values.csv")$score),
            outliers = list(x = c(1, 2, 3, 4, 100),
                            q25 = list(call = "quantile(x, 0.25, type = 7)", value = unname(quantile(c(1, 2, 3, 4, 100), 0.25))),
                            q75 = list(call = "quantile(x, 0.75, type = 7)", value = unname(quantile(c(1, 2, 3, 4, 100), 0.75)))))
write(toJSON(out, auto_unbox = TRUE, digits = NA, pretty = TRUE), "tests/data/statvar/reference.json")
