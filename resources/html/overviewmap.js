// The card overview's map: the routes of the drives shown, coloured by speed, with a pin per
// event. Builds on vehiclemap.js (the map, the speed bands, route lines and their clicks, which
// reach the viewer's web channel object as openTripAt(recording, tick)). The routes are thinned:
// each point says whether it starts a new line.
//
// The viewer calls ShowDrives({drives: [{id, routes: [{id, points: [[tick, lat, lon, kmh, starts], ...]}]}],
// events: [{id, lat, lon, label}]}, frame): `frame` fits the view to what is shown, otherwise the
// view stays where the user left it (the viewer redraws while the card is being indexed). A
// right-click asks the viewer what happened near that place: viewer.whatHappenedHere(lat, lon).
// A pin's click plays its event: viewer.playEvent(id).
"use strict";

var overview = { drives: {}, pins: null, events: [], lastQuestion: null };

function ShowDrives(data, frame) {
  ClearMap();
  overview.drives = {};
  overview.events = data.events || [];
  var map = vehicleMap.map;
  if (!map) return true;
  var all = L.latLngBounds([]);
  (data.drives || []).forEach(function (drive) {
    var group = L.featureGroup();
    drive.routes.forEach(function (route) {
      if (route.points.length) routeLayer(route.points, null, route.id).addTo(group);
    });
    group.addTo(map);
    overview.drives[drive.id] = group;
    if (group.getLayers().length) all.extend(group.getBounds());
  });
  overview.pins = L.featureGroup().addTo(map);
  overview.events.forEach(function (e) {
    var at = vehicleMap.toTileDatum(e.lat, e.lon);
    L.circleMarker(at, {
      radius: 6, color: "#ffffff", weight: 2, fillColor: "#e53935", fillOpacity: 1
    }).bindTooltip(e.label).on("click", function () {
      if (vehicleMap.viewer) vehicleMap.viewer.playEvent(e.id);
    }).addTo(overview.pins);
    all.extend(at);
  });
  showLegend();
  if (frame && all.isValid()) map.fitBounds(all, { padding: [24, 24], maxZoom: 17, animate: false });
  return true;
}

function startOverviewMap(options) {
  startVehicleMap(options);
  if (!vehicleMap.map) return;
  vehicleMap.map.on("contextmenu", function (e) {
    overview.lastQuestion = [e.latlng.lat, e.latlng.lng];
    if (vehicleMap.viewer) vehicleMap.viewer.whatHappenedHere(e.latlng.lat, e.latlng.lng);
  });
}
