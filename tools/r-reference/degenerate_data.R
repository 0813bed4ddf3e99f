# What R says of the degenerate data of tests/analysis/test_result_words.cpp (its "numbers that
# would be wrong" table), for the comments there: no value is compared, since the program says
# these in words. Run from the repository root: Rscript tools/r-reference/degenerate_data.R
x <- c(4.1, 5.3, 3.8, 6.2, 5.0, 4.4, 5.9, 4.7, 6.8, 3.5, 5.6, 4.9)
x2 <- c(2.2, 3.9, 3.1, 2.6, 4.4, 1.8, 3.3, 2.9, 4.1, 2.4, 3.6, 3.0)

# A constant outcome: R warns "essentially perfect fit: summary may be unreliable" and prints its
# rounding noise as R-squared 0.54, F 5.25, p 0.031, slope p-values 0.72 and 0.45.
y <- rep(5, 12)
print(summary(lm(y ~ x + x2)))
print(summary(lm(y ~ x)))

# An exact line: the same warning, t of about 10^15 and an F of about 10^30 from the noise.
print(summary(lm(round(2 * x + 1, 2) ~ x)))

# Groups that do not vary within: t.test refuses ("data are essentially constant"); aov gives an
# F of about 10^31 with p < 2e-16.
g <- rep(c("a", "b"), 6)
yg <- ifelse(g == "a", 1, 2)
print(tryCatch(t.test(yg ~ g), error = function(e) conditionMessage(e)))
print(summary(aov(yg ~ g)))
print(kruskal.test(yg ~ factor(g)))

# Subjects that change alike over three conditions: the error stratum has no residual, and
# aov gives an F of about 10^30.
s <- factor(rep(1:4, each = 3))
h <- factor(rep(c("c1", "c2", "c3"), 4))
yr <- round(as.integer(s) * 0.1 + (as.integer(h) - 1) * 0.3, 2)
print(summary(aov(yr ~ h + Error(s / h))))

# sd of one value is NA; of a constant column 0.
print(c(sd(3.5), sd(c(5, 5, 5, 5))))
