#include "statechanges.h"

namespace {

std::string ApnOf(long index) { return "apn-" + std::to_string(index) + ".example"; }

std::string ProfileText(long index) { return "{\"apn\": \"" + ApnOf(index) + "\"}"; }

Json::Value Params(const char* id) {
  Json::Value params(Json::objectValue);
  params["id"] = id;
  return params;
}

}  // namespace

StateChange ChangeNumber(long index, const ChangedState& state) {
  switch (index % 4) {
    case 0: {
      Json::Value params = Params("usb0");
      params["profile"] = ProfileText(index);
      return {"set", params};
    }
    case 1:
      return {state.usb0Connected ? "disconnect" : "connect", Params("usb0")};
    case 2: {
      Json::Value params = Params("usb0");
      params["pin_current"] = "1234";
      params["pin_protected"] = !state.usb0PinProtected;
      return {"modifypin", params};
    }
    default: {
      Json::Value params = Params("usb1");
      params["profile"] = ProfileText(index);
      return {"set", params};
    }
  }
}

ChangedState After(long index, ChangedState state) {
  switch (index % 4) {
    case 0:
      state.usb0Apn = ApnOf(index);
      break;
    case 1:
      state.usb0Connected = !state.usb0Connected;
      break;
    case 2:
      state.usb0PinProtected = !state.usb0PinProtected;
      break;
    default:
      state.usb1Apn = ApnOf(index);
      break;
  }
  return state;
}
