// Automation profiles built in the real program: a first start seeds the three examples (and says so in
// the config); a copy is made and deleted; then a profile is renamed (Enter keeps, Escape cancels) and
// built on the canvas with the palette, real pointer clicks, a drawn link, a dragged card, the Backspace
// key, the inspector and the card editor over a reference recording. The profile file holds it as
// drawn, the item keeps it as its extraction choice and the next start shows it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/app_fixture.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

constexpr const char* kClipDialog = "[data-testid=live-clip-dialog]";
constexpr const char* kDialog = "[data-testid=automation-dialog]";
constexpr const char* kFit = ".automation-zoom button[aria-label=\"Enquadrar tudo\"]";

// A script answering the centre of the first element matching `selector` in the viewport, or null.
std::string centre_of(const std::string& selector) {
    return "const e = document.querySelector('" + selector +
           "'); if (!e) return null; const r = e.getBoundingClientRect();"
           "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];";
}

// A script that clicks the button inside `scope` whose text is `text`; false while there is none.
std::string click_text(const std::string& scope, const std::string& text) {
    return "const b = [...document.querySelectorAll('" + scope +
           " button')].find((e) => e.textContent.trim() === '" + text +
           "'); if (!b || b.disabled) return false; b.click(); return true;";
}

class AutomationProfilesAppTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        prepare_ready_home();
        // A finished recording kept as its playlist: the clip dialog's extraction button uses it as
        // the card editor's reference video.
        store_finished_recording(R"("durationSeconds":2,"width":64,"height":48)");
    }

    Json stored_profile(const std::string& name) const {
        const Json list = stored("automations.json");
        if (list.is_array())
            for (const auto& profile : list)
                if (profile.is_object() && profile.value("name", "") == name) return profile;
        return Json::value_t::discarded;
    }

    // Opens the item's clip dialog, then its extraction automation dialog.
    void open_automations() {
        ASSERT_TRUE(session->wait_until("return !!document.querySelector('.app-frame.home')", 20000));
        ASSERT_TRUE(session->wait_until(
            click_until_shown("[data-card-id=\"vod-1\"] [data-action=clip]", kClipDialog), 30000));
        ASSERT_TRUE(session->wait_until(
            click_until_shown("[data-testid=automation-button-extraction]", kDialog), 20000));
    }

    std::vector<int> centre(const std::string& selector) {
        std::vector<int> at;
        EXPECT_TRUE(session->wait_until("return (() => {" + centre_of(selector) + "})() !== null", 10000))
            << selector;
        const Json answer = session->execute(centre_of(selector)).value;
        if (answer.is_array() && answer.size() == 2) at = {answer[0].get<int>(), answer[1].get<int>()};
        return at;
    }

    void pointer(const Json& steps) {
        const Json body{{"actions", Json::array({Json{{"type", "pointer"},
                                                      {"id", "mouse"},
                                                      {"parameters", {{"pointerType", "mouse"}}},
                                                      {"actions", steps}}})}};
        const DriverAnswer answer = session->request("POST", "/actions", body);
        EXPECT_EQ(answer.status, 200) << answer.value.dump();
        session->request("DELETE", "/actions");
    }

    static Json move_to(const std::vector<int>& at, int duration = 0) {
        return {{"type", "pointerMove"},
                {"duration", duration},
                {"origin", "viewport"},
                {"x", at[0]},
                {"y", at[1]}};
    }

    // A real click at the centre of `selector`, once the element there is the one matched (the canvas
    // shows cards only after measuring them).
    void click_at(const std::string& selector) {
        ASSERT_TRUE(session->wait_until(
            "const e = document.querySelector('" + selector +
                "'); if (!e) return false; const r = e.getBoundingClientRect();"
                "const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                "return !!hit && e.contains(hit);",
            10000))
            << selector << " is not under the pointer";
        const auto at = centre(selector);
        ASSERT_EQ(at.size(), 2u);
        const Json pause{{"type", "pause"}, {"duration", 30}};
        pointer(Json::array({move_to(at),
                             pause,
                             {{"type", "pointerDown"}, {"button", 0}},
                             pause,
                             {{"type", "pointerUp"}, {"button", 0}}}));
    }

    // Repeats `gesture` (at most five times) until `done` holds: on a loaded machine a synthesised
    // gesture now and then reaches the canvas before it is ready for it.
    template <typename Gesture>
    bool until(Gesture gesture, const std::string& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            gesture();
            if (::testing::Test::HasFatalFailure()) return false;
            if (session->wait_until(done, 6000)) return true;
        }
        return false;
    }

    bool select_card(const std::string& id) {
        return until([&] { click_at(node(id)); },
                     "return !!document.querySelector('[data-card-id=\"" + id + "\"].is-selected')");
    }

    // Presses at `from`, moves in steps to `to` and releases there.
    void drag(const std::string& from, const std::string& to) {
        const auto a = centre(from);
        const auto b = centre(to);
        ASSERT_EQ(b.size(), 2u);
        drag_by(from, b[0] - a[0], b[1] - a[1]);
    }

    // Presses at the centre of `from`, moves in steps by (dx, dy) and releases there.
    void drag_by(const std::string& from, int dx, int dy) {
        const auto a = centre(from);
        ASSERT_EQ(a.size(), 2u);
        Json steps = Json::array(
            {move_to(a), {{"type", "pause"}, {"duration", 30}}, {{"type", "pointerDown"}, {"button", 0}}});
        for (int i = 1; i <= 8; ++i) steps.push_back(move_to({a[0] + dx * i / 8, a[1] + dy * i / 8}, 30));
        // A few more moves over the end point, so the page has seen the pointer there before the release.
        for (int wiggle : {1, -1, 0}) steps.push_back(move_to({a[0] + dx + wiggle, a[1] + dy}, 30));
        steps.push_back({{"type", "pause"}, {"duration", 50}});
        steps.push_back({{"type", "pointerUp"}, {"button", 0}});
        pointer(steps);
    }

    void press_key(const std::string& key) {
        const Json body{{"actions", Json::array({Json{
                                        {"type", "key"},
                                        {"id", "keyboard"},
                                        {"actions", Json::array({{{"type", "keyDown"}, {"value", key}},
                                                                 {{"type", "keyUp"}, {"value", key}}})}}})}};
        const DriverAnswer answer = session->request("POST", "/actions", body);
        EXPECT_EQ(answer.status, 200) << answer.value.dump();
        session->request("DELETE", "/actions");
    }

    // Adds a card of `kind` from the palette; its id once it is on the canvas.
    std::string add_card(const std::string& kind) {
        const std::string before = count_of("[data-testid=automation-card-" + kind + "]");
        EXPECT_TRUE(session->wait_until(
            click_until_shown("[data-testid=automation-add-card]", "[data-testid=automation-palette]"),
            10000));
        EXPECT_TRUE(click_when_ready("[data-testid=automation-palette] [data-kind=" + kind + "]"));
        EXPECT_TRUE(
            session->wait_until("return !document.querySelector('[data-testid=automation-palette]') && "
                                "document.querySelectorAll('[data-testid=automation-card-" +
                                    kind + "]').length > " + before,
                                10000));
        const Json id = session
                            ->execute("const all = document.querySelectorAll('[data-testid=automation-card-" +
                                      kind + "]'); return all[all.length - 1]?.dataset.cardId ?? null")
                            .value;
        return id.is_string() ? id.get<std::string>() : "";
    }

    std::string count_of(const std::string& selector) {
        return session->execute("return String(document.querySelectorAll('" + selector + "').length)")
            .value.get<std::string>();
    }

    // The canvas node of card `id`.
    static std::string node(const std::string& id) { return ".react-flow__node[data-id=\"" + id + "\"]"; }

    // True once card `id` lies whole inside the canvas (the view is fitted with a short animation).
    bool on_canvas(const std::string& id) {
        return session->wait_until(
            "const n = document.querySelector('" + node(id) +
                "'); const c = document.querySelector('.automation-canvas'); if (!n || !c) return false;"
                "const a = n.getBoundingClientRect(), b = c.getBoundingClientRect();"
                "return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;",
            10000);
    }

    bool selected(const std::string& id) {
        return session->wait_until(
            "return !!document.querySelector('[data-card-id=\"" + id + "\"].is-selected')", 10000);
    }
};

const Json* card_of(const Json& profile, const std::string& id) {
    for (const auto& card : profile["cards"])
        if (card.value("id", "") == id) return &card;
    return nullptr;
}

bool linked(const Json& profile, const std::string& from, const std::string& to) {
    for (const auto& link : profile["links"])
        if (link.value("from", "") == from && link.value("to", "") == to) return true;
    return false;
}

TEST_F(AutomationProfilesAppTest, AProfileBuiltOnTheCanvasIsStoredAsDrawnAndShownAgainAfterARestart) {
    start();
    open_automations();

    // The first start seeded the examples; the extraction dialog lists its two, and the config says so.
    ASSERT_TRUE(session->wait_until(
        "const names = [...document.querySelectorAll('[data-testid=automation-profile-row]')]"
        ".map((r) => r.textContent); return names.length === 2 && names[0].includes('Corte pronto pro "
        "TikTok') && names[1].includes('Publicar direto')",
        20000));
    const Json seeded = stored("automations.json");
    ASSERT_TRUE(seeded.is_array());
    ASSERT_EQ(seeded.size(), 3u) << seeded.dump();
    EXPECT_EQ(seeded[2]["name"], "Arquivar a live");
    EXPECT_EQ(seeded[2]["context"], "recording");
    const Json& tiktok = seeded[0];
    ASSERT_EQ(tiktok["cards"].size(), 5u) << tiktok.dump();
    const std::vector<std::string> kinds{"trigger", "editPreset", "caption", "addOutro", "moveToFolder"};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(tiktok["cards"][i]["kind"], kinds[i]) << i;
        if (i > 0) {
            EXPECT_EQ(tiktok["cards"][i]["x"], 260 * static_cast<int>(i)) << i;
            EXPECT_EQ(tiktok["cards"][i]["y"], 120) << i;
            EXPECT_TRUE(linked(tiktok, tiktok["cards"][i - 1]["id"], tiktok["cards"][i]["id"])) << i;
        }
    }
    EXPECT_EQ(stored("config.json").value("automations_seeded", false), true) << stored("config.json").dump();
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('" + std::string(kDialog) + " .react-flow__node').length === 5",
        10000));
    screenshot("automation-profiles-1-seeded");

    // A copy of an example, then deleted after the question "Apagar automação".
    ASSERT_TRUE(click_when_ready("[data-testid=automation-profile-row] button[aria-label=Duplicar]"));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('.automation-profile-row.is-open')?.textContent.includes('Corte "
        "pronto pro "
        "TikTok (cópia)')",
        10000));
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_automations').then((l) => l.length === 4)", 10000));
    ASSERT_TRUE(click_when_ready(".automation-profile-row.is-open button[aria-label=Apagar]"));
    ASSERT_TRUE(session->wait_until(
        "const title = [...document.querySelectorAll('.modal-title')].find((e) => e.textContent === 'Apagar "
        "automação'); const yes = title?.closest('.modal')?.querySelector('.button-danger');"
        "if (!yes) return false; yes.click(); return true",
        10000));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=automation-profile-row]').length === 2 && "
        "window.core.invoke('get_automations').then((l) => l.length === 3)",
        10000));
    EXPECT_EQ(stored("automations.json").size(), 3u);

    // A new profile, renamed with Enter.
    ASSERT_TRUE(session->wait_until(click_text(".automation-profiles", "Novo perfil"), 10000));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=automation-profile-row]').length === 3 && "
        "document.querySelectorAll('" +
            std::string(kDialog) + " .react-flow__node').length === 1",
        10000));
    const std::string trigger =
        session
            ->execute("return document.querySelector('[data-testid=automation-card-trigger]').dataset.cardId")
            .value.get<std::string>();
    ASSERT_TRUE(click_when_ready(".automation-profile-row.is-open button[aria-label=Renomear]"));
    ASSERT_TRUE(
        session->wait_until(type_into(".automation-profile-row.is-open input", "Ação rápida!"), 10000));
    session->execute(
        "document.querySelector('.automation-profile-row.is-open input').dispatchEvent(new "
        "KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return true");
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('.automation-profile-row.is-open')?.textContent.includes('Ação "
        "rápida!') "
        "&& !document.querySelector('.automation-profile-row input')",
        10000));
    // Escape cancels a rename and leaves the dialog open.
    ASSERT_TRUE(click_when_ready(".automation-profile-row.is-open button[aria-label=Renomear]"));
    ASSERT_TRUE(session->wait_until(type_into(".automation-profile-row.is-open input", "Outro nome"), 10000));
    ASSERT_TRUE(session->wait_until(
        "return document.activeElement === document.querySelector('.automation-profile-row.is-open input')",
        10000));
    press_key("\xee\x80\x8c");  // Escape
    ASSERT_TRUE(
        session->wait_until("return !document.querySelector('.automation-profile-row input')", 10000));
    EXPECT_EQ(
        session
            ->execute("const row = document.querySelector('.automation-profile-row.is-open');"
                      "return !!document.querySelector('" +
                      std::string(kDialog) +
                      "') && row.textContent.includes('Ação rápida!') && !row.textContent.includes('Outro')")
            .value,
        true);

    // The palette's search finds nothing for "zzz".
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=automation-add-card]", "[data-testid=automation-palette]"), 10000));
    ASSERT_TRUE(
        session->wait_until(type_into("[data-testid=automation-palette] input[type=search]", "zzz"), 10000));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=automation-palette]').textContent.includes('Nenhum card "
        "com "
        "esse nome.') && !document.querySelector('[data-testid=automation-palette] [data-kind]')",
        10000));
    screenshot("automation-profiles-2-palette-search");
    ASSERT_TRUE(until([&] { press_key("\xee\x80\x8c"); },  // Escape
                      "return !document.querySelector('[data-testid=automation-palette]')"));

    // Nothing selected: the first card goes 260 to the right of the trigger and hangs from it; each
    // next one hangs from the card selected when it is added.
    const std::string scene = add_card("editPreset");
    ASSERT_TRUE(selected(scene));
    const std::string middle = add_card("rename");
    ASSERT_TRUE(selected(middle));
    const std::string publish = add_card("publish");
    ASSERT_TRUE(selected(publish));
    Json profile;
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_automations').then((l) => l.some((p) => p.name === 'Ação rápida!' && "
        "p.cards.length === 4))",
        10000));
    profile = stored_profile("Ação rápida!");
    ASSERT_TRUE(profile.is_object()) << stored("automations.json").dump();
    EXPECT_EQ(profile["context"], "extraction");
    const Json* trigger_card = card_of(profile, trigger);
    const Json* scene_card = card_of(profile, scene);
    ASSERT_TRUE(trigger_card && scene_card) << profile.dump();
    EXPECT_EQ((*scene_card)["x"].get<double>(), (*trigger_card)["x"].get<double>() + 260) << profile.dump();
    EXPECT_TRUE(linked(profile, trigger, scene)) << profile.dump();
    EXPECT_TRUE(linked(profile, scene, middle)) << profile.dump();
    EXPECT_TRUE(linked(profile, middle, publish)) << profile.dump();

    // The publish card's networks, chosen TikTok first, are stored in the list's order.
    ASSERT_TRUE(session->wait_until(click_text("[data-testid=automation-inspector]", "TikTok"), 10000));
    ASSERT_TRUE(session->wait_until(
        "return !!document.querySelector('[data-testid=automation-inspector] button.is-on')", 10000));
    ASSERT_TRUE(session->wait_until(click_text("[data-testid=automation-inspector]", "YouTube"), 10000));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=automation-inspector] button.is-on').length === 2",
        10000));
    // Set to publish without review, the card no longer shows its review note.
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=automation-review-note]')",
                                    10000));
    ASSERT_TRUE(session->wait_until(
        "const select = [...document.querySelectorAll('[data-testid=automation-inspector] select')].find((e) "
        "=> "
        "[...e.options].some((o) => o.value === 'pubDirect')); if (!select) return false;"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'pubDirect');"
        "select.dispatchEvent(new Event('change', {bubbles: true})); return true",
        10000));
    ASSERT_TRUE(
        session->wait_until("return !document.querySelector('[data-testid=automation-review-note]')", 10000));
    screenshot("automation-profiles-3-publish-inspector");

    // With the trigger selected Backspace and Delete remove nothing; with the middle card selected
    // Backspace removes it and its links, leaving the publish card unlinked. Keys are handled in order,
    // so once the middle card is gone the trigger's keys have been handled too.
    ASSERT_TRUE(click_when_ready(kFit));
    ASSERT_TRUE(on_canvas(middle));
    ASSERT_TRUE(select_card(trigger));
    press_key("\xee\x80\x83");  // Backspace
    press_key("\xee\x80\x97");  // Delete
    ASSERT_TRUE(select_card(middle));
    ASSERT_TRUE(until([&] { press_key("\xee\x80\x83"); },
                      "return !document.querySelector('[data-card-id=\"" + middle + "\"]')"));
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-card-id=\"" + trigger +
                                        "\"]') && document.querySelectorAll('" + std::string(kDialog) +
                                        " .react-flow__node').length === 3 && document.querySelectorAll('" +
                                        std::string(kDialog) + " .react-flow__edge').length === 1",
                                    10000));

    // A link drawn with the pointer from the scene card's output to the publish card.
    ASSERT_TRUE(click_when_ready(kFit));
    ASSERT_TRUE(on_canvas(publish));
    // A release that misses the handle drops onto the canvas, which offers the palette: closed before
    // trying again.
    const auto draw_link = [&] {
        if (session->execute("return !!document.querySelector('[data-testid=automation-palette]')").value ==
            true) {
            press_key("\xee\x80\x8c");  // Escape
            if (!session->wait_until("return !document.querySelector('[data-testid=automation-palette]')",
                                     5000))
                return;
        }
        drag(node(scene) + " .react-flow__handle.source", node(publish) + " .react-flow__handle.target");
    };
    ASSERT_TRUE(until(draw_link, "return document.querySelectorAll('" + std::string(kDialog) +
                                     " .react-flow__edge').length === 2 && "
                                     "!document.querySelector('[data-testid=automation-palette]')"))
        << "the drawn link did not land";
    // A card dragged down keeps its new place.
    const double publish_y = (*card_of(stored_profile("Ação rápida!"), publish))["y"].get<double>();
    ASSERT_TRUE(
        until([&] { drag_by(node(publish) + " .automation-card-text", 0, 120); },
              "return window.core.invoke('get_automations').then((l) => l.find((p) => p.name === 'Ação "
              "rápida!')?.cards.find((c) => c.id === '" +
                  publish + "')?.y > " + std::to_string(static_cast<int>(publish_y) + 50) + ")"))
        << "the dragged card did not keep its place; the card's node and what lies under its centre: "
        << session
               ->execute(
                   "const n = document.querySelector(arguments[0]); const r = n.getBoundingClientRect();"
                   "const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                   "return [n.style.transform, n.className, hit?.outerHTML.slice(0, 150) ?? null]",
                   Json::array({node(publish)}))
               .value.dump();
    screenshot("automation-profiles-4-canvas");

    // The card editor on the reference recording: the scene card takes the original format.
    ASSERT_TRUE(select_card(scene));
    ASSERT_TRUE(session->wait_until(click_text("[data-testid=automation-inspector]", "Personalizar"), 10000));
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=card-editor]')", 10000));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=card-editor]').textContent.includes('Final')", 10000));
    ASSERT_TRUE(session->wait_until(
        "const b = [...document.querySelectorAll('[data-testid=card-editor] [role=radio]')].find((e) => "
        "e.textContent.trim() === 'Original'); if (!b) return false; b.click(); return "
        "b.getAttribute('aria-checked') "
        "=== 'true'",
        10000));
    screenshot("automation-profiles-5-card-editor");
    ASSERT_TRUE(
        session->wait_until(click_text("[data-testid=card-editor] .modal-actions", "Concluir"), 10000));
    ASSERT_TRUE(session->wait_until("return !document.querySelector('[data-testid=card-editor]')", 10000));

    // "Usar esta automação" closes the dialog, sends what is still waiting and keeps it as the item's choice.
    ASSERT_TRUE(session->wait_until(click_text(".automation-footer", "Usar esta automação"), 10000));
    ASSERT_TRUE(session->wait_until("return !document.querySelector('" + std::string(kDialog) + "')", 10000));
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_automations').then((l) => l.some((p) => p.name === 'Ação rápida!' && "
        "p.cards.length === 3 && p.links.length === 2 && p.cards.some((c) => c.kind === 'editPreset' && "
        "JSON.stringify(c.config).includes('preserveSource'))))",
        10000))
        << stored("automations.json").dump();
    profile = stored_profile("Ação rápida!");
    ASSERT_TRUE(profile.is_object()) << stored("automations.json").dump();
    ASSERT_EQ(profile["cards"].size(), 3u) << profile.dump();
    EXPECT_EQ(card_of(profile, middle), nullptr);
    EXPECT_TRUE(linked(profile, trigger, scene)) << profile.dump();
    EXPECT_TRUE(linked(profile, scene, publish)) << profile.dump();
    ASSERT_TRUE(card_of(profile, publish));
    EXPECT_EQ((*card_of(profile, publish))["config"]["networks"], "YouTube, TikTok") << profile.dump();
    EXPECT_EQ((*card_of(profile, publish))["config"]["pubMode"], "pubDirect") << profile.dump();
    EXPECT_NE((*card_of(profile, scene))["config"].dump().find("\"preserveSource\":true"), std::string::npos)
        << profile.dump();
    EXPECT_EQ(stored("automations.json").size(), 4u);
    const std::string profile_id = profile["id"];
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_library').then((items) => items.find((i) => i.id === 'vod-1')"
        "?.automation?.extract === '" +
            profile_id + "')",
        10000));
    screenshot("automation-profiles-6-in-use");

    // The next start adds no examples and draws the stored profile again, in use.
    start();
    open_automations();
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=automation-profile-row]').length === 3 && "
        "document.querySelector('.automation-profile-row.is-open')?.textContent.includes('Ação rápida!') && "
        "document.querySelectorAll('" +
            std::string(kDialog) + " .react-flow__node').length === 3 && document.querySelectorAll('" +
            std::string(kDialog) + " .react-flow__edge').length === 2",
        20000));
    EXPECT_EQ(stored("automations.json").size(), 4u);
    screenshot("automation-profiles-7-after-restart");
}

}  // namespace
}  // namespace qv::e2e
