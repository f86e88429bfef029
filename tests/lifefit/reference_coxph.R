# Reference values for the proportional-hazards tests: R's survival package
# (Debian r-cran-survival), Breslow ties. coxph's Newton-Raphson from 0 takes
# the same steps as CoxHazard, so its iterates after k = 1, 2, ... steps
# (iter.max = k) give both the coefficients CoxHazard returns and the
# information at the coefficients one step earlier. Run with Rscript; the
# printed values are written into the tests.
library(survival)
time <- c(5, 8, 8, 10, 12, 12, 12, 15, 18, 21, 21, 25, 30, 33, 40)
status <- c(1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1)
x1 <- c(1.2, 0.4, -0.3, 0.9, -1.1, 0.2, 0.5, -0.7, 1.5, -0.2, 0.0, -1.4, 0.3, -0.8, -1.0)
x2 <- c(0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1)
for (model in list(Surv(time, status) ~ x1, Surv(time, status) ~ x1 + x2)) {
  print(model)
  for (k in 1:5) {
    f <- suppressWarnings(coxph(model, ties = "breslow",
                                control = coxph.control(iter.max = k, eps = 1e-14)))
    cat("after", k, "steps: beta", sprintf("%.12g", coef(f)),
        " information diagonal", sprintf("%.12g", diag(solve(f$var))), "\n")
  }
}
