#include "deck_ui/accessible.h"
#include "deck_ui/messages.h"

#include <oleacc.h>

#include <atomic>
#include <optional>

#include "deck_ui/handles.h"

namespace deck {

namespace {

bool self(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// A window's client area for screen readers. It holds windows, not the widget: a reader
// may keep the object after the widget is gone, and then gets CO_E_OBJNOTCONNECTED.
class Accessible final : public IAccessible {
 public:
  Accessible(HWND hwnd, Describe describe, UniqueCom<IAccessible> standard)
      : hwnd_(hwnd), describe_(std::move(describe)), standard_(std::move(standard)) {}
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) ||
        riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: readers call the interface directly; late binding would reach the standard
  // object's answers instead of these.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // What the widget answers itself.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    if (!self(child)) return standard_->get_accName(child, out);
    return text_answer(out, [](const AccessInfo& a) { return a.name; });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (!self(child)) return standard_->get_accRole(child, out);
    const auto info = described();
    if (!info) return CO_E_OBJNOTCONNECTED;
    if (!out) return E_POINTER;
    out->vt = VT_I4;
    out->lVal = info->role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (!self(child)) return standard_->get_accState(child, out);
    const auto info = described();
    if (!info) return CO_E_OBJNOTCONNECTED;
    if (!out) return E_POINTER;
    long state = info->state;
    if (!::IsWindowVisible(hwnd_)) state |= STATE_SYSTEM_INVISIBLE;
    if (!::IsWindowEnabled(hwnd_)) state |= STATE_SYSTEM_UNAVAILABLE;
    if (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_TABSTOP) state |= STATE_SYSTEM_FOCUSABLE;
    if (::GetFocus() == hwnd_) state |= STATE_SYSTEM_FOCUSED;
    out->vt = VT_I4;
    out->lVal = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (!self(child)) return standard_->get_accDefaultAction(child, out);
    return text_answer(out, [](const AccessInfo& a) { return a.action; });
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!self(child)) return standard_->accDoDefaultAction(child);
    const auto info = described();
    if (!info) return CO_E_OBJNOTCONNECTED;
    if (info->action.empty()) return DISP_E_MEMBERNOTFOUND;
    return ::PostMessageW(hwnd_, DEFAULT_ACTION, 0, 0) ? S_OK : E_FAIL;
  }

  // Everything else is the window's standard answer.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    return standard_->get_accParent(out);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override {
    return standard_->get_accChildCount(out);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    const auto info = self(child) ? described() : std::nullopt;
    if (!info || !info->value) return standard_->get_accValue(child, out);
    return text_answer(out, [](const AccessInfo& a) { return *a.value; });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return standard_->get_accDescription(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return standard_->get_accHelp(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return standard_->get_accKeyboardShortcut(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    return standard_->get_accFocus(out);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    return standard_->get_accSelection(out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h,
                                        VARIANT child) override {
    return standard_->accLocation(x, y, w, h, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
    return standard_->accNavigate(dir, start, out);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    return standard_->accHitTest(x, y, out);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  ~Accessible() = default;  // only Release ends it

  std::optional<AccessInfo> described() const {
    return ::IsWindow(hwnd_) ? describe_() : std::nullopt;
  }

  // A text of the description as a new BSTR; S_FALSE and no string when it is empty.
  template <typename Pick>
  HRESULT text_answer(BSTR* out, Pick pick) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    const auto info = described();
    if (!info) return CO_E_OBJNOTCONNECTED;
    const std::wstring text = pick(*info);
    if (text.empty()) return S_FALSE;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  std::atomic<ULONG> refs_ = 1;
  HWND hwnd_;
  Describe describe_;
  UniqueCom<IAccessible> standard_;
};

// The GUI thread's COM apartment, which marshals the objects to the readers; entered on
// the first question and left when the process ends.
class Apartment {
 public:
  Apartment() : entered_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (entered_) ::CoUninitialize();
  }

 private:
  bool entered_;
};

}  // namespace

LRESULT answer_get_object(HWND shown, Describe describe, WPARAM wp, LPARAM lp) {
  if (static_cast<DWORD>(lp) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
  static const Apartment com;
  UniqueCom<IAccessible> standard;
  if (FAILED(::CreateStdAccessibleObject(shown, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(standard.put()))))
    return 0;
  // The new object's one reference goes to the answer, which takes its own.
  const UniqueCom<IAccessible> acc(new Accessible(shown, std::move(describe), std::move(standard)));
  return ::LresultFromObject(__uuidof(IAccessible), wp, acc.get());
}

}  // namespace deck
