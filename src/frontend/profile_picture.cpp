// The profile picture: its codec (a picture, Base64 text of a PNG file, JPEG bytes for the
// upload) and where a picture comes from (one of the default pictures, or a PNG or JPEG file
// dropped on the window while the profile is being edited).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "frontend/show_toast.h"
#include "frontend/start_menu.h"
#include "frontend/start_menu_layout.h"
#include "frontend/register.h"
#include "platform/engine.h"
#include "platform/picture.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

namespace {

using GC = GameConstants;

// Files larger than this are not read at all.
constexpr std::streamoff kMaxPictureFileBytes = 64LL * 1024 * 1024;

// The store key of a chosen default picture (its picture path); the empty text for none.
const std::string kDisplayAvatar = "displayAvatar";

Sprite Whole(const Texture& t) {
  Sprite s;
  s.texture = t.path;
  s.width = static_cast<float>(t.width);
  s.height = static_cast<float>(t.height);
  return s;
}

// The pixels of any picture: one made at run time, or a packaged one the backend can draw.
std::optional<Picture> PixelsOf(const Texture& texture) {
  if (const Picture* made = PictureBank::Find(texture.path)) return *made;
  if (texture.valid() && PictureBank::rasterizer) return PictureBank::rasterizer(texture.path, texture.width, texture.height);
  return std::nullopt;
}

// The round picture a profile frame shows: outside the circle the picture is see-through,
// with a soft edge one pixel wide.
void CutRound(Picture& p) {
  const float r = p.width / 2.0f;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const float dx = x + 0.5f - r, dy = y + 0.5f - r;
      const float cover = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      if (cover >= 1) continue;
      auto c = p.RGBA(x, y);
      c[3] = static_cast<uint8_t>(c[3] * cover);
      p.SetRGBA(x, y, c);
    }
  }
}

}  // namespace

std::string StartMenu::Texture2DToBase64(const Texture& texture) {
  std::optional<Picture> pixels = PixelsOf(texture);
  if (!pixels || !pixels->valid()) return {};
  std::vector<uint8_t> png = EncodePng(*pixels);
  return png.empty() ? std::string() : Base64Encode(png);
}

int StartMenu::ReadInt(const std::vector<uint8_t>& imageData, size_t offset) {
  if (offset > imageData.size() || imageData.size() - offset < 2) return -1;
  return (imageData[offset] << 8) | imageData[offset + 1];
}

bool StartMenu::GetImageSize(const std::vector<uint8_t>& imageData, int& width, int& height) {
  const int w = ReadInt(imageData, 18), h = ReadInt(imageData, 22);
  if (w < 0 || h < 0) return false;
  width = w;
  height = h;
  return true;
}

Texture StartMenu::Base64ToTexture2D(const std::string& encodedData) {
  std::optional<std::vector<uint8_t>> bytes = Base64Decode(encodedData);
  if (!bytes) return {};
  // The header's size is only where the picture starts: the decoder's own size is what it
  // ends with, so nothing is allocated from the header's word.
  int width = 0, height = 0;
  if (!GetImageSize(*bytes, width, height)) return {};
  std::optional<Picture> decoded = DecodeImage(bytes->data(), bytes->size(), PixelFormat::ARGB32);
  if (!decoded) return {};
  decoded->pointFilter = true;
  return PictureBank::Add(std::move(*decoded));
}

Texture StartMenu::duplicateTexture(const Texture& source) {
  std::optional<Picture> pixels = PixelsOf(source);
  if (!pixels || !pixels->valid()) return {};
  Picture copy = pixels->Converted(PixelFormat::RGBA32);
  copy.pointFilter = false;
  return PictureBank::Add(std::move(copy));
}

void StartMenu::ShowProfilePicture(const Sprite& picture) {
  for (const std::string& target : {GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON, GC::START_MENU_DISPLAY_IMAGE,
                                    GC::START_MENU_STATS_CANVAS_DISPLAY_IMAGE}) {
    if (Element* e = Find(target)) {
      if (auto* img = e->Get<Image>()) img->sprite = picture;
    }
  }
}

void StartMenu::PreviewPicture(const Sprite& picture) {
  if (Element* e = Find(GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON)) {
    if (auto* img = e->Get<Image>()) img->sprite = picture;
  }
}

void StartMenu::LoadStoredPicture() {
  IPreferencesStore* prefs = engine().services().prefs;
  // A picture of the player's own, kept as Base64 PNG, is decoded once a run.
  if (!texture.valid()) {
    if (std::optional<std::string> stored = Database::GetPlayerDisplayImagePath(Register::userId);
        stored && !stored->empty())
      texture = Base64ToTexture2D(*stored);  // a damaged value gives none: the default shows
  }
  if (texture.valid() && Database::GetPlayerDisplayImagePath(Register::userId)) {
    if (std::optional<Sprite> picture = Database::GetPlayerDisplayImage(texture)) {
      ShowProfilePicture(*picture);
      return;
    }
  }
  const std::string key = Register::userId + kDisplayAvatar;
  if (prefs && prefs->HasKey(key) && !prefs->GetString(key).empty())
    ShowProfilePicture(Sprite::FromPath(prefs->GetString(key)));
  else
    ShowProfilePicture(menus::DefaultPicture());
}

void StartMenu::EditProfileUserImageBtn() {
  // Previews the source picture once there is one; no click.
  if (!texture.valid()) return;
  PreviewPicture(Whole(texture));
  displayImage_string = Texture2DToBase64(texture);
}

void StartMenu::EditProfileDefaultPictureBtn(int index) {
  Click();
  if (index < 0 || index >= kDefaultPictures) return;
  chosenDefault_ = index;
  displayImage_string = "None";
  PreviewPicture(menus::DefaultPictureAt(index));
}

void StartMenu::OnFileDrop(const std::string& path) {
  Element* dialog = Find(GC::EDIT_PROFILE_CANVAS);
  if (playAsGuest || !dialog || !dialog->activeInHierarchy()) return;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > kMaxPictureFileBytes) {
      ShowToast::MyShowToastMethod(engine(), "That picture is too large: at most 4096 x 4096 pixels");
      return;
    }
    in.seekg(0);
    if (size > 0) {
      bytes.resize(static_cast<size_t>(size));
      in.read(reinterpret_cast<char*>(bytes.data()), size);
      bytes.resize(static_cast<size_t>(in.gcount()));
    }
  }
  DecodeFailure why = DecodeFailure::NotAnImage;
  std::optional<Picture> picture = DecodeImage(bytes.data(), bytes.size(), PixelFormat::RGBA32, &why);
  if (!picture) {
    ShowToast::MyShowToastMethod(engine(), why == DecodeFailure::TooLarge
                                               ? "That picture is too large: at most 4096 x 4096 pixels"
                                           : why == DecodeFailure::Damaged ? "That picture file is damaged"
                                                                           : "Drop a PNG or JPEG picture");
    return;
  }
  // The middle square at the profile's size, cut round, shown at once; stored on confirmation.
  if (texture.valid() && PictureBank::Find(texture.path)) PictureBank::Release(texture.path);
  Picture square = CentredSquare(*picture, kPictureSide);
  CutRound(square);
  texture = PictureBank::Add(std::move(square));
  chosenDefault_ = -1;
  EditProfileUserImageBtn();
}

void StartMenu::SaveChosenPicture() {
  IPreferencesStore* prefs = engine().services().prefs;
  if (!prefs) return;
  const std::string avatarKey = Register::userId + kDisplayAvatar;
  if (displayImage_string != "None" && !displayImage_string.empty() && texture.valid()) {
    const std::string encoded = displayImage_string;
    prefs->Transact([&] {
      Database::SetPlayerDisplayImagePath(Register::userId, encoded);
      prefs->SetString(avatarKey, "");
      return true;
    });
    // The upload gets a readable copy as JPEG at quality 50.
    const Texture copy = duplicateTexture(texture);
    if (const Picture* pixels = PictureBank::Find(copy.path)) Database::UploadDisplayImageInGameSpark(EncodeJpeg(*pixels, 50));
    PictureBank::Release(copy.path);
  } else if (chosenDefault_ >= 0) {
    const std::string picture = menus::DefaultPictureAt(chosenDefault_).texture;
    prefs->Transact([&] {
      prefs->SetString(avatarKey, picture);
      if (Database::GetPlayerDisplayImagePath(Register::userId)) Database::SetPlayerDisplayImagePath(Register::userId, "");
      return true;
    });
    if (texture.valid() && PictureBank::Find(texture.path)) PictureBank::Release(texture.path);
    texture = Texture();
  }
  chosenDefault_ = -1;
  displayImage_string = "None";
}

void StartMenu::DiscardChosenPicture() {
  // A picture dropped but not saved goes; the stored one comes back.
  if (displayImage_string != "None" && texture.valid()) {
    if (PictureBank::Find(texture.path)) PictureBank::Release(texture.path);
    texture = Texture();
  }
  const bool changed = displayImage_string != "None" || chosenDefault_ >= 0;
  displayImage_string = "None";
  chosenDefault_ = -1;
  if (changed) LoadPlayerData();
}

}  // namespace velmora
