// What the card overview's map page reaches as the web channel object "viewer": a click on a
// route, a click on an event's pin and a right-click on the map.
#pragma once

#include <QObject>

class OverviewMapBridge : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

public slots:
  // Called by the page. `recording`: the route's id, an index in the overview's recordings;
  // `tick` in tenths of a second of that recording.
  void openTripAt(int recording, int tick) { emit routeClicked(recording, tick); }
  // `event`: the pin's id, an index in the events listed.
  void playEvent(int event) { emit pinClicked(event); }
  void whatHappenedHere(double latitude, double longitude) { emit placeAsked(latitude, longitude); }

signals:
  void routeClicked(int recording, int tick);
  void pinClicked(int event);
  void placeAsked(double latitude, double longitude);
};
