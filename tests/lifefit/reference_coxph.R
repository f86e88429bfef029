# Reference values for the proportional-hazards tests: R's survival package
# (Debian r-cran-survival), Breslow ties. Run with Rscript; the printed
# coefficients and information diagonals are written into the tests.
library(survival)
time <- c(5, 8, 8, 10, 12, 12, 12, 15, 18, 21, 21, 25, 30, 33, 40)
status <- c(1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1)
x1 <- c(1.2, 0.4, -0.3, 0.9, -1.1, 0.2, 0.5, -0.7, 1.5, -0.2, 0.0, -1.4, 0.3, -0.8, -1.0)
x2 <- c(0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1)
show <- function(fit) {
  cat(sprintf("beta %.12g\n", coef(fit)))
  cat(sprintf("information diagonal %.12g\n", diag(solve(fit$var))))
}
show(coxph(Surv(time, status) ~ x1, ties = "breslow", control = coxph.control(eps = 1e-12)))
show(coxph(Surv(time, status) ~ x1 + x2, ties = "breslow", control = coxph.control(eps = 1e-12)))
