// The B-spline through fit points.
#include "dxf/geometry.h"

namespace hst::dxf {

// Each point is met at the Greville abscissa of its pole, which keeps the collocation matrix banded and
// totally positive, so elimination without pivoting is stable.
std::vector<Point> interpolatingPoles(const std::vector<Point>& fit, int degree) {
  const size_t n = fit.size();
  const size_t p = static_cast<size_t>(degree);
  const size_t inner = n - p;  // knot spans
  std::vector<double> knots(n + p + 1);
  for (size_t i = 0; i < knots.size(); ++i)
    knots[i] = i <= p ? 0.0 : i >= n ? 1.0 : static_cast<double>(i - p) / static_cast<double>(inner);
  // Row k of the band holds columns k - p to k + p.
  const size_t width = 2 * p + 1;
  std::vector<double> band(n * width, 0.0);
  auto at = [&](size_t row, size_t column) -> double& { return band[row * width + column + p - row]; };
  std::vector<double> basis(p + 1), left(p + 1), right(p + 1);
  for (size_t k = 0; k < n; ++k) {
    double t = 0;
    for (size_t j = 1; j <= p; ++j) t += knots[k + j];
    t /= static_cast<double>(p);
    size_t span = p;  // the knot span [knots[span], knots[span + 1]) that holds t
    while (span + 1 < n && knots[span + 1] <= t) ++span;
    // The p + 1 basis functions that are not zero at t (Cox-de Boor).
    basis[0] = 1;
    for (size_t j = 1; j <= p; ++j) {
      left[j] = t - knots[span + 1 - j];
      right[j] = knots[span + j] - t;
      double saved = 0;
      for (size_t r = 0; r < j; ++r) {
        const double term = basis[r] / (right[r + 1] + left[j - r]);
        basis[r] = saved + right[r + 1] * term;
        saved = left[j - r] * term;
      }
      basis[j] = saved;
    }
    for (size_t j = 0; j <= p; ++j) at(k, span - p + j) = basis[j];
  }
  std::vector<Point> poles = fit;
  for (size_t c = 0; c < n; ++c) {
    const double pivot = at(c, c);
    for (size_t r = c + 1; r < n && r <= c + p; ++r) {
      const double factor = at(r, c) / pivot;
      if (factor == 0) continue;
      for (size_t j = c; j < n && j <= c + p; ++j) at(r, j) -= factor * at(c, j);
      poles[r].x -= factor * poles[c].x;
      poles[r].y -= factor * poles[c].y;
      poles[r].z -= factor * poles[c].z;
    }
  }
  for (size_t c = n; c-- > 0;) {
    for (size_t j = c + 1; j < n && j <= c + p; ++j) {
      poles[c].x -= at(c, j) * poles[j].x;
      poles[c].y -= at(c, j) * poles[j].y;
      poles[c].z -= at(c, j) * poles[j].z;
    }
    const double pivot = at(c, c);
    poles[c] = Point{poles[c].x / pivot, poles[c].y / pivot, poles[c].z / pivot};
  }
  return poles;
}

}  // namespace hst::dxf
