// The screen-metrics module: gives the client's JavaScript the screen's
// width, height and display scale factor. It keeps no state; every call reads
// the screen's device context afresh. All of it runs on the runtime's
// JavaScript thread.
#include <node.h>
#include <v8.h>

#include <cstdint>
#include <tuple>

#include "DpiScale.h"
#include "platform/screen_metrics.h"

namespace pexlit {

namespace {

using platform::ScreenDeviceContext;
using platform::ScreenValue;

// Reads one device value through a context of its own.
int readScreenValue(ScreenValue which) {
  const ScreenDeviceContext context;
  return context.value(which);
}

void getWinDpiScale(const v8::FunctionCallbackInfo<v8::Value>& info) {
  DpiDeviceValues values{};
  {
    const ScreenDeviceContext context;
    values.vertRes = context.value(ScreenValue::kVertRes);
    values.desktopVertRes = context.value(ScreenValue::kDesktopVertRes);
    values.logPixelsX = context.value(ScreenValue::kLogPixelsX);
    values.logPixelsY = context.value(ScreenValue::kLogPixelsY);
  }
  const float scale = dpiScale(values);
  info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), static_cast<double>(scale)));
}

void getScreenWidth(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(static_cast<std::int32_t>(readScreenValue(ScreenValue::kHorzRes)));
}

void getScreenHeight(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(static_cast<std::int32_t>(readScreenValue(ScreenValue::kVertRes)));
}

// Puts one function on the exports under its name. A step that cannot
// complete (only when the isolate is terminating) leaves that name unset.
void setFunction(v8::Local<v8::Object> exports, const char* name, v8::FunctionCallback callback) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  const v8::HandleScope scope(isolate);
  const v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const v8::Local<v8::FunctionTemplate> tmpl =
      v8::FunctionTemplate::New(isolate, callback, v8::Local<v8::Value>(), v8::Local<v8::Signature>(), 0);
  v8::Local<v8::Function> function;
  if (!tmpl->GetFunction(context).ToLocal(&function)) {
    return;
  }
  v8::Local<v8::String> key;
  if (!v8::String::NewFromUtf8(isolate, name, v8::NewStringType::kNormal, -1).ToLocal(&key)) {
    return;
  }
  function->SetName(key);
  // A failed Set leaves the name unset, which is all the caller could learn.
  std::ignore = exports->Set(context, key, function);
}

void initAddon(v8::Local<v8::Object> exports, v8::Local<v8::Value> /*module*/, void* /*priv*/) {
  setFunction(exports, "getWinDpiScale", getWinDpiScale);
  setFunction(exports, "getScreenWidth", getScreenWidth);
  setFunction(exports, "getScreenHeight", getScreenHeight);
}

}  // namespace

}  // namespace pexlit

extern "C" {

// The runtime fills nm_dso_handle and nm_link in when it takes the record,
// so it cannot be const. nm_version is the module version of the headers
// built against: the runtime loads only a module of its own version.
static node::node_module addonModule = {
    NODE_MODULE_VERSION,
    0,
    nullptr,
    __FILE__,
    pexlit::initAddon,
    nullptr,
    "addon",
    nullptr,
    nullptr,
};

static void registerAddon() { node_module_register(&addonModule); }

// The runtime registers the module while the loader runs the static
// initialisers of the file: the pointer sits in the ELF table of them.
__attribute__((visibility("default"), used, section(".init_array")))
void (*_register_addon_)() = registerAddon;

}  // extern "C"
