#pragma once
// The country drop-down of the onboarding screen and the country list behind it: the ISO 3166-1
// countries of the system's iso-codes data, each with its flag from iso-flags-svg.
#include <string>
#include <vector>

#include "platform/element.h"
#include "platform/sprite.h"

namespace velmora {

struct Country {
  std::string alpha2;  // upper case, "FR"
  std::string name;    // the English ISO name, "France"
};

class CountryCatalog {
 public:
  static inline const std::string kIsoCodesFile = "/usr/share/iso-codes/json/iso_3166-1.json";
  static inline const std::string kFlagSvgFolder = "/usr/share/iso-flags-svg/country-4x3";
  // Where flag pictures are addressed: this prefix followed by the country name.
  static inline const std::string kFlagPrefix = "Sprites/Flags/";

  // The countries of an iso-codes list (the text of its JSON file), ordered by name with accents
  // folded ("Åland Islands" after "Afghanistan"). Empty with `error` set when it cannot be read.
  static std::vector<Country> Parse(const std::string& json, std::string* error);
  static std::vector<Country> LoadFile(const std::string& path, std::string* error);
  // The system's list, read once. When it cannot be read it is empty, and stderr says why once.
  static const std::vector<Country>& Shared();

  // The file to draw for a picture path "Sprites/Flags/<country name>"; empty for any other path
  // or an unknown country. A flag pre-rendered at build time (flags/<code>.png beside the
  // program or one folder up) wins over the system's SVG, which not every loader draws.
  static std::string FlagFile(const std::string& picturePath);
  static std::string FlagFileForCode(const std::string& alpha2, const std::vector<std::string>& renderedFolders);
};

// Fills the drop-down on its element with the flag list when the screen starts.
class AddCountries : public Component {
 public:
  struct Flag {
    std::string name;  // the country the flag is named after
    Sprite picture;
  };
  // The flag list, in the order the drop-down shows it.
  std::vector<Flag> flags;
  // Shown only while there is no country to pick (optional).
  Element* emptyHint = nullptr;

  void Start() override;

  // One flag per country of the system's list, in its order.
  static std::vector<Flag> SystemFlags();
};

}  // namespace velmora
