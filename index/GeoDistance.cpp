/*
 * Computes great-circle distances by haversine, and flat east/north offsets around an origin, on a
 * sphere of kEarthRadiusMetres.
 */
#include "GeoDistance.h"

#include <cmath>
#include <numbers>

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

double HaversineMetres(double lat1, double lon1, double lat2, double lon2)
{
  const double dlat = Radians(lat2 - lat1);
  const double dlon = Radians(lon2 - lon1);
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(Radians(lat1)) * std::cos(Radians(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
  // fmin keeps rounding from pushing a above 1, outside asin's domain.
  return 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::fmin(a, 1.0)));
}

LocalMetres ToLocalMetres(double origin_lat, double origin_lon, double lat, double lon)
{
  // 0.001 degrees of latitude north is about 111.2 m; east offsets shrink by the cosine of the
  // origin's latitude.
  return {Radians(lon - origin_lon) * kEarthRadiusMetres * std::cos(Radians(origin_lat)),
          Radians(lat - origin_lat) * kEarthRadiusMetres};
}
