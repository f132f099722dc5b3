// The GTK 3 view of a dialog: one widget per control at its template position, kept in step with
// the control model; user actions go back through the model's user calls.
#include <gtk/gtk.h>

#include <map>
#include <string>

#include "win32_dialog.h"
#include "win32_hooks.h"
#include "win32_state.h"

namespace btplat {
namespace {

// Dialog units to pixels for an 8-point dialog font (base units 6 x 13).
int PixelsX(int dlu) { return dlu * 6 / 4; }
// Integer division drops the fraction: 14 units give 182 / 8 = 22 pixels, and 50 units across give
// 300 / 4 = 75.
int PixelsY(int dlu) { return dlu * 13 / 8; }

// "&Adapter" marks a mnemonic; GTK writes it "_Adapter".
std::string Mnemonic(const char* text) {
    // "&Save_as && go" becomes "_Save__as & go": a literal underscore is doubled, or GTK would
    // take it for a mnemonic. A null text gives an empty string.
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        // The doubled '&' must be tested first, or it would turn into two mnemonic marks. At the
        // last character p[1] is the terminator.
        if (*p == '&' && p[1] == '&')
            out += '&', ++p;
        else if (*p == '&')
            out += '_';
        else if (*p == '_')
            out += "__";
        else
            out += *p;
    }
    return out;
}

// Tries once per process: -1 is untried, 0 failed, 1 ready. A failure is remembered, so later
// dialogs get no view either.
bool StartGtk() {
    static int started = -1;
    if (started < 0) {
        // GTK would otherwise switch LC_NUMERIC, and "%f" registry texts must keep their '.'.
        gtk_disable_setlocale();
        started = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return started == 1;
}

// The template's sizes are dialog units of an 8-point font: the widgets get that font and thin
// padding, so their text fits the places the template gives them.
void UseDialogFont(GtkWidget* window) {
    // Built on the first dialog and shared by the later ones. It is attached to the screen, so its
    // rules reach the process's widgets there and not just this window.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            p, "* { font-size: 8pt; } button, combobox button { min-height: 0; padding: 1px 4px; }", -1, nullptr);
        return p;
    }();
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A combo box would grow to its longest item and stick out of its group, and widen the dialog;
// its text is cut with an ellipsis instead, so the width the template gives holds.
void KeepToTemplateWidth(GtkWidget* combo) {
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    for (GList* c = cells; c; c = c->next)
        if (GTK_IS_CELL_RENDERER_TEXT(c->data))
            g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, "max-width-chars", 1, nullptr);
    // The caller owns the list but not the cells in it, which stay with the combo box.
    g_list_free(cells);
}

// Declared ahead because the map below names the class before its definition.
class GtkDialogView;
// The views alive, by dialog, for the layout seam.
std::map<HWND, GtkDialogView*>& Views() {
    // The map doesn't own the views: the constructor enters each one and the destructor takes it
    // out.
    static std::map<HWND, GtkDialogView*> views;
    return views;
}

// Two flows meet here. Refresh copies the model into the widgets, and the signal handlers carry
// user actions back through UserSelect and UserClick, which change the model and notify the
// program. The syncing_ flag keeps the first flow from setting off the second. The signals hold a
// plain pointer to the view, so it must stay at its address until its window is destroyed.
class GtkDialogView final : public DialogView {
   public:
    GtkDialogView(HWND dialog, const btres::DialogTemplate& tmpl) : dialog_(dialog) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        UseDialogFont(window_);
        gtk_window_set_title(GTK_WINDOW(window_), tmpl.caption);
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        // This is a minimum; a window that can't be resized takes the size its content asks for.
        gtk_widget_set_size_request(window_, PixelsX(tmpl.cx), PixelsY(tmpl.cy));
        fixed_ = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
        // The last radio button made, carried from one MakeWidget call to the next so that a
        // button can join its predecessor's group.
        GtkRadioButton* group = nullptr;
        for (Window* w : AllWindows()) {
            if (w->parent != dialog) continue;
            GtkWidget* widget = MakeWidget(*w, &group);
            // A combo box's template height includes its dropped-down list, so GTK picks the
            // height of the closed box (-1) and only the width is taken over.
            gtk_widget_set_size_request(
                widget, PixelsX(w->clientWidth),
                w->control.kind == ControlKind::ComboBox ? -1 : PixelsY(w->clientHeight));
            gtk_fixed_put(GTK_FIXED(fixed_), widget, PixelsX(w->bounds.left), PixelsY(w->bounds.top));
            // The start value differs from a fresh model's revision, so the first Refresh fills
            // the widget.
            widgets_[w->handle] = {widget, ~0u};
        }
        gtk_widget_show(fixed_);
        // Runs before the window is shown, so it appears with its texts, lists and hidden controls
        // already right.
        Refresh();
        gtk_widget_show(window_);
        Views()[dialog_] = this;
    }

    ~GtkDialogView() override {
        // Taken out first, so ShownDialogControls can't find a view that is being torn down.
        Views().erase(dialog_);
        // Destroying the window destroys the widgets in it. The pending events are run afterwards
        // so that it leaves the screen, as no Pump follows.
        gtk_widget_destroy(window_);
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }

    // The modal loop calls this on each turn with an empty queue, so it must be cheap when nothing
    // has changed: a list is rebuilt only if its revision differs from the one last copied.
    void Refresh() override {
        // Filling a list or setting a button emits the same signals as a user does. Without the
        // flag each refresh would report false selections and clicks to the program.
        syncing_ = true;
        for (auto& [handle, entry] : widgets_) {
            Window* w = LookupWindow(handle);
            if (!w) continue;
            // Visibility and the enabled state are not covered by the revision test, so they are
            // copied every time.
            gtk_widget_set_visible(entry.widget, (w->style & WS_VISIBLE) != 0);
            gtk_widget_set_sensitive(entry.widget, w->enabled);
            if (entry.revision == w->control.revision) continue;
            entry.revision = w->control.revision;
            if (w->control.kind == ControlKind::ComboBox) {
                GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(entry.widget);
                // The whole list is rebuilt even if only the selection moved, since one number
                // stands for both.
                gtk_combo_box_text_remove_all(combo);
                for (const ComboItem& item : w->control.items)
                    gtk_combo_box_text_append_text(combo, item.text.c_str());
                // CB_ERR is -1, which GTK also takes as "no active item".
                gtk_combo_box_set_active(GTK_COMBO_BOX(combo), w->control.selection);
            } else if (GTK_IS_TOGGLE_BUTTON(entry.widget)) {
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(entry.widget),
                                             w->control.check == BST_CHECKED);
            }
        }
        syncing_ = false;
    }

    // Never blocks: it handles at most one event source round or sleeps 5 ms, then returns so that
    // the modal loop can look at its queue and the ended flag.
    void Pump() override {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
    }

    // Works the widget and not the model: the "changed" signal leads through OnComboChanged to
    // UserSelect, the path a real choice takes.
    bool Select(HWND control, int index) override {
        auto it = widgets_.find(control);
        if (it == widgets_.end() || !GTK_IS_COMBO_BOX(it->second.widget)) return false;
        gtk_combo_box_set_active(GTK_COMBO_BOX(it->second.widget), index);
        return true;
    }

    // Check boxes and radio buttons are GTK buttons too, so they pass this test; labels and frames
    // don't. The signal handlers then update the model.
    bool Click(HWND control) override {
        auto it = widgets_.find(control);
        if (it == widgets_.end() || !GTK_IS_BUTTON(it->second.widget)) return false;
        gtk_button_clicked(GTK_BUTTON(it->second.widget));
        return true;
    }

    // Gives the places the widgets really got, in pixels relative to the fixed container. Hidden
    // controls are left out.
    std::vector<ShownControl> Shown() {
        // Layout happens in the main loop: let it run until the dialog has its size.
        for (int i = 0; i < 200 && gtk_widget_get_allocated_width(fixed_) <= 1; ++i) {
            while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
            // Ends the wait after 200 rounds, about 0.4 s of sleep, if the layout never comes.
            g_usleep(2000);
        }
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        std::vector<ShownControl> out;
        // The dialog itself comes first, under id 0.
        if (Window* d = LookupWindow(dialog_))
            out.push_back({0, d->title, {0, 0, gtk_widget_get_allocated_width(fixed_), gtk_widget_get_allocated_height(fixed_)}});
        for (const auto& [handle, entry] : widgets_) {
            Window* w = LookupWindow(handle);
            if (!w || !gtk_widget_get_visible(entry.widget)) continue;
            int x = 0, y = 0;
            // Moves the widget's own origin (0, 0) into the container's coordinates.
            gtk_widget_translate_coordinates(entry.widget, fixed_, 0, 0, &x, &y);
            out.push_back({w->id, w->title,
                           {x, y, x + gtk_widget_get_allocated_width(entry.widget),
                            y + gtk_widget_get_allocated_height(entry.widget)}});
        }
        return out;
    }

   private:
    // The widget belongs to the window; the revision is the model's at the last copy.
    struct Entry {
        GtkWidget* widget;
        uint32_t revision;
    };

    // Makes the widget and connects its signal; list content, checks and visibility are left to
    // Refresh.
    GtkWidget* MakeWidget(const Window& w, GtkRadioButton** group) {
        const std::string text = Mnemonic(w.title.c_str());
        GtkWidget* widget = nullptr;
        const DWORD kind = w.control.buttonStyle;
        switch (w.control.kind) {
            case ControlKind::Static:
                widget = gtk_label_new_with_mnemonic(text.c_str());
                gtk_label_set_xalign(GTK_LABEL(widget), 0);
                break;
            case ControlKind::ComboBox:
                widget = gtk_combo_box_text_new();
                KeepToTemplateWidth(widget);
                g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), this);
                break;
            case ControlKind::Button:
                // The frame holds no widgets: the controls drawn inside it are its siblings in the
                // fixed container, as they are in the template.
                if (kind == BS_GROUPBOX) {
                    widget = gtk_frame_new(w.title.c_str());
                } else if (kind == BS_AUTORADIOBUTTON) {
                    // WS_GROUP opens a new group. For radios A (WS_GROUP), B, C (WS_GROUP), B
                    // joins A and C starts afresh.
                    if (w.style & WS_GROUP) *group = nullptr;
                    widget = gtk_radio_button_new_with_mnemonic_from_widget(*group, text.c_str());
                    *group = GTK_RADIO_BUTTON(widget);
                    g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), this);
                } else if (kind == BS_AUTOCHECKBOX) {
                    widget = gtk_check_button_new_with_mnemonic(text.c_str());
                    g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), this);
                } else {
                    widget = gtk_button_new_with_mnemonic(text.c_str());
                    g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), this);
                }
                break;
            default:
                widget = gtk_label_new("");
                break;
        }
        // Keeps a show-all call from revealing controls the program has hidden; only Refresh
        // decides that.
        gtk_widget_set_no_show_all(widget, TRUE);
        return widget;
    }

    HWND HandleOf(GtkWidget* widget) const {
        for (const auto& [handle, entry] : widgets_)
            if (entry.widget == widget) return handle;
        return nullptr;
    }

    static void OnComboChanged(GtkComboBox* combo, gpointer self) {
        auto* view = static_cast<GtkDialogView*>(self);
        // Refresh is writing the model into the widget, so this is no user action.
        if (view->syncing_) return;
        const int index = gtk_combo_box_get_active(combo);
        if (index >= 0) UserSelect(view->HandleOf(GTK_WIDGET(combo)), index);
    }
    // GTK has flipped the button already, and UserClick now flips the model the same way. For a
    // check box this keeps the two equal only because they agreed before the click.
    static void OnToggled(GtkToggleButton* button, gpointer self) {
        auto* view = static_cast<GtkDialogView*>(self);
        if (view->syncing_) return;
        HWND h = view->HandleOf(GTK_WIDGET(button));
        Window* w = LookupWindow(h);
        // A radio group reports the button that went off as well; only the one turned on is a click.
        if (w && w->control.buttonStyle == BS_AUTORADIOBUTTON && !gtk_toggle_button_get_active(button))
            return;
        UserClick(h);
    }
    // Needs no syncing_ test, because Refresh does not click push buttons.
    static void OnClicked(GtkButton* button, gpointer self) {
        auto* view = static_cast<GtkDialogView*>(self);
        UserClick(view->HandleOf(GTK_WIDGET(button)));
    }
    // TRUE stops GTK from destroying the window itself: WM_CLOSE goes to the program, and the
    // window lives until the view is deleted.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
        SendMessageA(static_cast<GtkDialogView*>(self)->dialog_, WM_CLOSE, 0, 0);
        return TRUE;
    }
    // Connected to the window, so it sees keys before the focused widget does: Enter means OK even
    // when another button has the focus.
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
        auto* view = static_cast<GtkDialogView*>(self);
        // Enter is the default button (OK), Esc is Cancel.
        const int id = event->keyval == GDK_KEY_Escape                                          ? IDCANCEL
                       : (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) ? IDOK
                                                                                                : 0;
        // FALSE leaves the other keys to GTK, such as Tab and the mnemonics.
        if (!id) return FALSE;
        SendMessageA(view->dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(view->dialog_, id)));
        return TRUE;
    }

    HWND dialog_;
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    std::map<HWND, Entry> widgets_;
    bool syncing_ = false;
};

}  // namespace

// Empty if the dialog has no view. Otherwise it runs GTK events while it waits for the layout.
std::vector<ShownControl> ShownDialogControls(HWND dialog) {
    auto it = Views().find(dialog);
    return it == Views().end() ? std::vector<ShownControl>{} : it->second->Shown();
}

// Null means GTK could not start; DialogBoxParamA then runs the dialog from the script alone.
std::unique_ptr<DialogView> CreateGtkDialogView(HWND dialog, const btres::DialogTemplate& tmpl) {
    if (!StartGtk()) return nullptr;
    return std::make_unique<GtkDialogView>(dialog, tmpl);
}

}  // namespace btplat
