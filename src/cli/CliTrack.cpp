// dump and build of track files.
#include <cmath>
#include <memory>

#include "base/uSettings.h"
#include "base/uStream.h"
#include "cli/CliCommands.h"
#include "cli/CliFields.h"
#include "geometry/uConstants.h"
#include "track/uPath.h"

namespace k2::cli {

namespace {

void WriteElement(TJsonWriter& w, const TPathElement& e) {
  w.BeginObject();
  w.Key("Kind").Int(static_cast<uint8_t>(e.Kind));
  w.Key("StartPoint").Point(e.StartPoint.X, e.StartPoint.Y);
  w.Key("EndPoint").Point(e.EndPoint.X, e.EndPoint.Y);
  if (e.Kind == TElementKind::Arc) {
    const auto& a = static_cast<const TArcData&>(e);
    w.Key("Center").Point(a.Center.X, a.Center.Y);
    w.Key("Radius").Float(a.Radius);
    w.Key("StartAngle").Float(a.StartAngle);
    w.Key("SweepAngle").Int(a.SweepAngle);
  }
  w.EndObject();
}

bool ReadPoint(const TJsonValue& obj, const char* key, const QString& where, TPointF& p,
               QString& error) {
  const TJsonValue* v = Member(obj, key, where, error);
  if (!v) return false;
  const QString name = KeyPath(where, key);
  if (!OnlyKeys(*v, name, {"X", "Y"}, error)) return false;
  const TJsonValue* x = Member(*v, "X", name, error);
  const TJsonValue* y = x ? Member(*v, "Y", name, error) : nullptr;
  return y && GetFloat(*x, name + QStringLiteral(".X"), p.X, error) &&
         GetFloat(*y, name + QStringLiteral(".Y"), p.Y, error);
}

std::unique_ptr<TPathElement> ReadElement(const TJsonValue& v, const QString& where,
                                          QString& error) {
  const TJsonValue* kind = Member(v, "Kind", where, error);
  uint8_t k = 0;
  if (!kind || !GetUInt8(*kind, where + QStringLiteral(".Kind"), k, error)) return nullptr;
  if (k > static_cast<uint8_t>(TElementKind::Arc)) {
    error = where + QStringLiteral(".Kind: 0 (line) or 1 (arc)");
    return nullptr;
  }
  // A line has no centre, radius or angles.
  const bool line = k == static_cast<uint8_t>(TElementKind::Line);
  if (line ? !OnlyKeys(v, where, {"Kind", "StartPoint", "EndPoint"}, error)
           : !OnlyKeys(
                 v, where,
                 {"Kind", "StartPoint", "EndPoint", "Center", "Radius", "StartAngle", "SweepAngle"},
                 error))
    return nullptr;
  std::unique_ptr<TPathElement> e;
  if (line)
    e = std::make_unique<TLineData>();
  else
    e = std::make_unique<TArcData>();
  if (!ReadPoint(v, "StartPoint", where, e->StartPoint, error) ||
      !ReadPoint(v, "EndPoint", where, e->EndPoint, error))
    return nullptr;
  if (!line) {
    auto* a = static_cast<TArcData*>(e.get());
    const TJsonValue *r, *s, *w;
    if (!ReadPoint(v, "Center", where, a->Center, error) ||
        !(r = Member(v, "Radius", where, error)) ||
        !GetFloat(*r, where + QStringLiteral(".Radius"), a->Radius, error) ||
        !(s = Member(v, "StartAngle", where, error)) ||
        !GetFloat(*s, where + QStringLiteral(".StartAngle"), a->StartAngle, error) ||
        !(w = Member(v, "SweepAngle", where, error)) ||
        !GetInt32(*w, where + QStringLiteral(".SweepAngle"), a->SweepAngle, error))
      return nullptr;
  }
  return e;
}

bool ReadNumbers(const TJsonValue& v, const QString& where, size_t count, float* out,
                 QString& error) {
  if (!v.IsArray() || v.Items.size() != count) {
    error = where + QStringLiteral(": expected an array of %1 numbers").arg(count);
    return false;
  }
  // A design is typed by hand: only finite numbers describe a point of a track.
  for (size_t i = 0; i < count; ++i) {
    if (!GetFloat(v.Items[i], where, out[i], error)) return false;
    if (!std::isfinite(out[i])) {
      error = where + QStringLiteral(": expected finite numbers");
      return false;
    }
  }
  return true;
}

// Applies the track page's building rules in order, from the origin.  `at` is the
// path of the track's object ("" at the top of the document).
bool ReadDesign(const TJsonValue& design, const QString& at, TPath& track, QString& error) {
  const QString designName = KeyPath(at, "Design");
  if (!design.IsArray()) {
    error = designName + QStringLiteral(": expected an array of actions");
    return false;
  }
  const int32_t minPathR = ReadRules(MainSettingsPath()).MinPathR;
  TPointF end;
  for (size_t i = 0; i < design.Items.size(); ++i) {
    const TJsonValue& a = design.Items[i];
    const QString where = designName + QStringLiteral("[%1]").arg(i);
    // One action per object: {"Line":[...]}, {"Arc":[...]} or {"Close":true}.
    if (a.Members.size() > 1) {
      error = where + QStringLiteral(": one action per object, ") +
              QString::fromStdString(a.Members[1].first) + QStringLiteral(" is a second");
      return false;
    }
    QString rule;
    if (const TJsonValue* line = a.IsObject() ? a.Find("Line") : nullptr) {
      float xy[2];
      if (!ReadNumbers(*line, where + QStringLiteral(".Line"), 2, xy, error)) return false;
      auto e = BuildLine(end, xy[0], xy[1], rule);
      if (!e) {
        error = where + QStringLiteral(": ") + rule;
        return false;
      }
      end = e->EndPoint;
      track.AddLine(std::move(e));
    } else if (const TJsonValue* arc = a.IsObject() ? a.Find("Arc") : nullptr) {
      float v[3];
      if (!ReadNumbers(*arc, where + QStringLiteral(".Arc"), 3, v, error)) return false;
      int32_t sweep = 0;
      if (!GetInt32(arc->Items[2], where + QStringLiteral(".Arc sweep"), sweep, error))
        return false;
      if (sweep < -360 || sweep > 360) {
        error = where + QStringLiteral(".Arc: the sweep lies between -360 and 360");
        return false;
      }
      auto e = BuildArc(end, v[0], v[1], sweep, minPathR, rule);
      if (!e) {
        error = where + QStringLiteral(": ") + rule;
        return false;
      }
      end = e->EndPoint;
      track.AddArc(std::move(e));
    } else if (const TJsonValue* close = a.IsObject() ? a.Find("Close") : nullptr) {
      if (close->Type != TJsonValue::TType::Bool || !close->BoolValue) {
        error = where + QStringLiteral(".Close: expected true");
        return false;
      }
      if (PointsEqual(end, TPointF{})) {
        error = where + QStringLiteral(": the track already ends at the origin");
        return false;
      }
      track.AddLine(BuildCloseLine(end));
      end = TPointF{};
    } else {
      error = where + QStringLiteral(
                          ": expected {\"Line\":[X,Y]}, {\"Arc\":[CX,CY,Sweep]} or "
                          "{\"Close\":true}");
      return false;
    }
  }
  return true;
}

bool DumpTrack(const QByteArray& bytes, TJsonWriter& w, QString& error) {
  TPath track(nullptr, 3000, nullptr, 6000, SettingsDefaults());
  TStreamReader s(bytes);
  if (!ReadTrackHead(s) || !track.LoadFromStream(s) || !s.ExpectEnd()) {
    error = QStringLiteral("not a readable track file (wrong head, or the file ends early)");
    if (!s.Reason().isEmpty()) error = QStringLiteral("赛道文件无法读取：") + s.Reason();
    return false;
  }
  w.BeginObject();
  w.Key("type").String("track");
  WriteTrackFields(w, track);
  w.EndObject();
  return true;
}

bool BuildTrack(const TJsonValue& doc, QByteArray& bytes, QString& error) {
  TPath track(nullptr, 3000, nullptr, 6000, SettingsDefaults());
  if (!ReadTrackFields(doc, QString(), track, error)) return false;
  TStreamWriter s;
  s.WriteHead("PathFile", FileVersion);
  track.SaveToStream(s);
  bytes = s.Data();
  return true;
}

}  // namespace

void WriteTrackFields(TJsonWriter& w, const TPath& track) {
  w.Key("PathWidth").Int(track.PathWidth);
  w.Key("LineWidth").Int(track.LineWidth);
  w.Key("Miu").Float(track.Miu);
  w.Key("Bounds").BeginObject();
  w.Key("Left").Float(track.Bounds.Left);
  w.Key("Top").Float(track.Bounds.Top);
  w.Key("Right").Float(track.Bounds.Right);
  w.Key("Bottom").Float(track.Bounds.Bottom);
  w.EndObject();
  w.Key("Elements").BeginArray();
  for (const auto& e : track.Elements) WriteElement(w, *e);
  w.EndArray();
}

bool ReadTrackFields(const TJsonValue& doc, const QString& at, TPath& track, QString& error) {
  if (!doc.IsObject()) {
    error = at.isEmpty() ? QStringLiteral("a track must be a JSON object")
                         : at + QStringLiteral(": expected an object");
    return false;
  }
  // "type" names the kind of a whole document; a record's track has none.
  if (at.isEmpty()
          ? !OnlyKeys(doc, at,
                      {"type", "PathWidth", "LineWidth", "Miu", "Bounds", "Elements", "Design"},
                      error)
          : !OnlyKeys(doc, at, {"PathWidth", "LineWidth", "Miu", "Bounds", "Elements", "Design"},
                      error))
    return false;
  // Parameters left out keep the settings defaults the new track read.
  if (const TJsonValue* v = doc.Find("PathWidth"))
    if (!GetInt32(*v, KeyPath(at, "PathWidth"), track.PathWidth, error)) return false;
  if (const TJsonValue* v = doc.Find("LineWidth"))
    if (!GetInt32(*v, KeyPath(at, "LineWidth"), track.LineWidth, error)) return false;
  if (const TJsonValue* v = doc.Find("Miu"))
    if (!GetFloat(*v, KeyPath(at, "Miu"), track.Miu, error)) return false;

  const TJsonValue* design = doc.Find("Design");
  const TJsonValue* elements = doc.Find("Elements");
  if (design && elements) {
    error = QStringLiteral("give either \"Design\" or \"Elements\", not both");
    return false;
  }
  const TJsonValue* bounds = doc.Find("Bounds");
  if (design) {
    // The design's bounds grow from the elements it builds.
    if (bounds) {
      error = KeyPath(at, "Bounds") + QStringLiteral(": stored bounds go with \"Elements\"");
      return false;
    }
    return CheckTrackLimits(track, error) && ReadDesign(*design, at, track, error);
  }
  if (!elements || !elements->IsArray()) {
    error = QStringLiteral("a track needs \"Elements\" (an array) or \"Design\"");
    return false;
  }
  for (size_t i = 0; i < elements->Items.size(); ++i) {
    auto e = ReadElement(elements->Items[i],
                         KeyPath(at, "Elements") + QStringLiteral("[%1]").arg(i), error);
    if (!e) return false;
    track.Elements.push_back(std::move(e));
  }
  if (bounds) {
    const QString boundsName = KeyPath(at, "Bounds");
    if (!OnlyKeys(*bounds, boundsName, {"Left", "Top", "Right", "Bottom"}, error)) return false;
    const char* names[4] = {"Left", "Top", "Right", "Bottom"};
    float* fields[4] = {&track.Bounds.Left, &track.Bounds.Top, &track.Bounds.Right,
                        &track.Bounds.Bottom};
    for (int i = 0; i < 4; ++i) {
      const TJsonValue* v = Member(*bounds, names[i], boundsName, error);
      if (!v || !GetFloat(*v, KeyPath(boundsName, names[i]), *fields[i], error)) return false;
    }
  } else {
    // Without stored bounds, grow them from the elements as the editor does.
    for (const auto& e : track.Elements) {
      if (e->Kind == TElementKind::Arc)
        track.ExtendBoundsByArc(static_cast<const TArcData&>(*e));
      else
        track.ExtendBoundsByLine(static_cast<const TLineData&>(*e));
    }
  }
  return true;
}

const TFileKind& TrackKind() {
  static const TFileKind kind{"PathFile", "track", &DumpTrack, &BuildTrack};
  return kind;
}

}  // namespace k2::cli
