#pragma once
// The driver's calibration: the map from device positions to screen pixels,
// loaded from the settings store at start and replaced by a client's
// calibration record.
#include "calibrationmap.h"

#include "shared/orvixrecords.h"

#include <atomic>
#include <memory>

class QSettings;

// Set once a calibration has been loaded or received; read on both threads.
extern std::atomic<bool> calibrated;

class CalibrationStore
{
public:
    explicit CalibrationStore(QSettings *settings);

    // Reads point1 to point9; false at the first missing or short value
    // (pairs read before it stay in the map).
    bool loadCalibration();
    // ORVIX_COMMAND_CALIBRATION_DATA: the nine device positions paired with
    // the targets of layout 0 on the record's screen size.
    void replaceCalibration(const OrvixControlRecord &record);
    // Screen pixels for a device position; false (outputs untouched) when
    // the map gives no finite position.
    bool evaluate(double deviceX, double deviceY, double &screenX, double &screenY);

    CalibrationMap<double> &map() { return *m_map; }

private:
    QSettings *m_settings;
    std::unique_ptr<CalibrationMap<double>> m_map;
};
