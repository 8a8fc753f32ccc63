#pragma once
// The built-in aircraft catalogue: one record per model and the drawing of its template shading
// image (a flat side view, nose to the left) and its card picture.
#include <string>
#include <vector>

#include "raster.h"

namespace ag {

enum class NoseKind { Jet, Round };
enum class TailKind { Conventional, T, Cruciform };
enum class EngineKind { UnderWing, Turboprop, Radial, Rear };
enum class WindowKind { Round, Rect, Triangle };

// A bulge of the fuselage outline (wing-to-body fairing, gear sponson, nose-gear blister).
struct Bulge {
    float x;      // centre, fraction of the length
    float half;   // half length, metres
    float depth;  // fraction of the diameter
    bool top;     // on the crown instead of the belly
};

// Sizes in metres, positions along the fuselage as fractions of its length unless noted.
struct AircraftModel {
    std::string name, rangeType, brand;
    int year = 0;
    bool classic = false;

    float length = 0, diameter = 0;
    NoseKind nose = NoseKind::Jet;
    float noseLen = 0, noseTipY = -0.1f, noseK = 2.f;  // tip height as a fraction of the diameter
    float tailLen = 0, tailTopY = 0.3f, tailBotY = 0.15f;
    float humpH = 0, humpEnd = 0;  // upper deck: extra height (fraction of diameter), end (fraction of length)

    float finX = 0, finRoot = 0, finH = 0, finTip = 0, finSweep = 35, fillet = 2;
    bool roundFin = false;
    TailKind tail = TailKind::Conventional;
    float stabX = 0, stabChord = 0, stabTip = 0, stabSweepOff = 0, stabDih = 0.3f;
    float stabHeight = 0.35f;  // cruciform: where on the fin, fraction of its height

    bool highWing = false;
    float wingX = 0, wingChord = 0, wingSweepOff = 0, wingDih = 0.6f;

    EngineKind engines = EngineKind::UnderWing;
    int engineRows = 1;  // pods seen on the near wing
    float engX = 0, engY = 0, engLen = 0, engDia = 0;  // engY: centre height, fraction of the diameter (turboprops hang from the wing instead)
    float engStepX = 0, engStepY = 0;                  // offset of the outer pod, metres
    float propDia = 0;
    int propBlades = 0;

    WindowKind windowKind = WindowKind::Round;
    float windowPitch = 0.53f, windowW = 0.23f, windowH = 0.33f, windowY = 0.1f;
    float firstWindow = 0, lastWindow = 0;
    std::vector<float> doors;          // passenger doors, centres
    std::vector<float> exits;          // over-wing emergency exits, centres
    float doorW = 0.82f, doorH = 0.62f;  // doorH: fraction of the diameter
    bool freighter = false;
    float cargoDoorX = 0, cargoDoorW = 0;
    bool noseDoor = false;
    float cockpitX0 = 0, cockpitX1 = 0;  // metres from the nose tip
    int cockpitPanes = 3;
    std::vector<Bulge> bulges;
    bool tailWheel = false;
};

const std::vector<AircraftModel>& builtInCatalogue();

// The template shading image: light shading with darker details, opaque inside the aircraft,
// transparent outside, centred with `margin` pixels to spare.
Canvas drawTemplate(const AircraftModel& model, int width, int height, float margin);
// The card picture: the aircraft on a light backdrop.
Canvas drawCard(const AircraftModel& model, int width, int height);

}  // namespace ag
