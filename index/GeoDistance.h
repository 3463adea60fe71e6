// Distances on the earth between GPS positions.
#pragma once

constexpr double kEarthRadiusMetres = 6371008.8;  // the mean radius

// Great-circle distance in metres between two positions in degrees (haversine).
double HaversineMetres(double lat1, double lon1, double lat2, double lon2);

// A position as metres east and north of an origin, on the plane that touches the earth there:
// exact enough within a few kilometres of it.
struct LocalMetres {
  double x = 0.0;  // east
  double y = 0.0;  // north
};
LocalMetres ToLocalMetres(double origin_lat, double origin_lon, double lat, double lon);
