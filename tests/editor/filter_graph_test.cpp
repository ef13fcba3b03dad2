// The whole graph of an edit as text: the order of its statements, the layout of rows and cells,
// floating regions, overlays, joins, asset layers and the sound mix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filter_asset.h"
#include "editor/filter_audio.h"
#include "editor/filter_graph.h"
#include "editor/filter_region.h"

namespace qv::editor {
namespace {

// Width and height are fractions of the source, so 1 by 1 takes the whole picture. In the chain
// texts they appear as iw*1.000000 and ih*1.000000, with the offsets at 0.000000.
EditorRegion whole_frame() {
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    return region;
}

// A whole-frame cut floating at (x, y) with the given size, fractions of the output frame.
EditorRegion floating_at(double x, double y, double width, double height) {
    EditorRegion region = whole_frame();
    // This flag takes the region out of its row's layout; the out_ fields below then say where it
    // floats and how large it is.
    region.detached = true;
    region.out_x = x;
    region.out_y = y;
    region.out_width = width;
    region.out_height = height;
    return region;
}

// The default scene is 5 seconds long, and expected times further down rest on it: 5 plus a
// post-roll of 0.5 makes the silence of 5.500 seconds.
RenderScene scene_of(std::vector<EditorRow> rows, double start = 0, double end = 5) {
    RenderScene scene;
    scene.rows = std::move(rows);
    scene.start_seconds = start;
    scene.end_seconds = end;
    return scene;
}

RenderScene plain_scene(double start = 0, double end = 5) {
    return scene_of({EditorRow{.weight = 1, .regions = {whole_frame()}}}, start, end);
}

// The frame of 1080 × 1920 is behind the pixel numbers in the expected texts: x 0.25 becomes 270,
// y 0.1 becomes 192, and a box of 0.5 × 0.25 becomes 540 × 480. Changing these defaults breaks
// nearly all of them.
std::string graph(const std::vector<RenderScene>& scenes, const EditorGraphInputs& inputs = {},
                  const std::vector<RenderAsset>& assets = {}, const std::vector<RenderAudio>& audios = {},
                  const std::vector<RenderAudioRange>& master = {}, float master_volume = 1.0f,
                  std::uint32_t width = 1080, std::uint32_t height = 1920) {
    return build_editor_filter_graph(scenes, inputs, assets, audios, master, master_volume, width, height);
}

// Tests that look at one piece of a graph use this and print the whole text on failure, so
// unrelated pieces can change without breaking them.
bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The chain stops before its output label, so a test can append the label that its layout gives.
// As a string_view it has to become a std::string before anything is added to it.
constexpr std::string_view kFullFrameChain =
    "[0:v]crop=trunc(iw*1.000000/2)*2:trunc(ih*1.000000/2)*2:trunc(iw*0.000000)/2*2:trunc(ih*0.000000)/2*2,"
    "scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920,setsar=1";

// With one row of one cell there is nothing to stack, so the region's chain writes the scene label
// c0 directly. The copy to v0 stands where a scene overlay would go, and concat runs even for n=1
// because it is what names outv and outa.
TEST(EditorGraphLayout, OneSceneOfOneRegionIsItsChainCopiedAndConcatenated) {
    EXPECT_EQ(graph({plain_scene()}),
              std::string(kFullFrameChain) + "[c0];[c0]copy[v0];[v0][0:a]concat=n=1:v=1:a=1[outv][outa]");
    // The labels are worked out apart from the text, from the same job. The two must agree, as
    // these names say which pads of the graph hold the finished picture and sound.
    const auto labels = editor_graph_labels(std::vector{plain_scene()}, {}, {}, {}, 1.0f);
    EXPECT_EQ(labels.video, "outv");
    EXPECT_EQ(labels.audio, "outa");
}

// Sizes must be even and must not add up to more than the total. For 1000 over three, 333.33 goes
// to the nearest even number, 334, twice, and the last cell gets the 332 that remain. For 1081 the
// last would have 361 left and gets 360, so one pixel stays unused.
TEST(EditorGraphLayout, EvenSizesShareThePixels) {
    const std::vector<double> three{1, 1, 1};
    EXPECT_EQ(split_even_sizes(three, 1080), (std::vector<std::int64_t>{360, 360, 360}));
    EXPECT_EQ(split_even_sizes(three, 1000), (std::vector<std::int64_t>{334, 334, 332}));
    EXPECT_EQ(split_even_sizes(three, 1081), (std::vector<std::int64_t>{360, 360, 360}));
    EXPECT_TRUE(split_even_sizes({}, 1080).empty());
}

// A cell label holds scene, row and cell, a row label scene and row. Cells of a row are joined
// with hstack, then the rows with vstack, whose output takes the scene label.
TEST(EditorGraphLayout, RowsAndCellsStackByWeight) {
    EditorRegion left = whole_frame();
    left.weight = 3;
    EditorRegion right = whole_frame();
    const auto text = graph({scene_of({EditorRow{.weight = 1, .regions = {left, right}},
                                       EditorRow{.weight = 1, .regions = {whole_frame()}}})});
    // 1080 over 3 : 1 is 810 : 270; 1920 over two rows is 960 each
    EXPECT_TRUE(contains(text, "crop=810:960,setsar=1[c0_0_0];")) << text;
    // The hstack follows directly on the last cell of its row, before the next row's chain begins.
    // Both cells are 960 high, as hstack needs inputs of equal height.
    EXPECT_TRUE(contains(text, "crop=270:960,setsar=1[c0_0_1];[c0_0_0][c0_0_1]hstack=inputs=2[r0_0];"))
        << text;
    // A row with a single cell writes its row label r0_1 itself, without an hstack of one input.
    EXPECT_TRUE(contains(text, "crop=1080:960,setsar=1[r0_1];[r0_0][r0_1]vstack=inputs=2[c0];")) << text;
}

// The floating row has the same weight as the other, yet the other gets the full 1920 pixels and
// not 960. The floating row is skipped before the heights are shared.
TEST(EditorGraphLayout, ARowOfOnlyDetachedRegionsTakesNoHeight) {
    const EditorRegion floating = floating_at(0, 0, 0.5, 0.25);
    const auto text = graph({scene_of({EditorRow{.weight = 1, .regions = {floating}},
                                       EditorRow{.weight = 1, .regions = {whole_frame(), whole_frame()}}})});
    // The laid-out row is second in the list but is numbered 0 here: rows are counted after those
    // with only floating regions are dropped.
    EXPECT_TRUE(contains(text, "crop=540:1920,setsar=1[c0_0_0];")) << text;
    // With floating regions to come, the stacked layout ends in ca0 and not in c0, so that the
    // last overlay can write c0.
    EXPECT_TRUE(contains(text, "[c0_0_0][c0_0_1]hstack=inputs=2[r0_0];[r0_0]copy[ca0];")) << text;
    EXPECT_TRUE(contains(text, "[ca0][d0_0]overlay=0:0[c0];[c0]copy[v0];")) << text;
}

// The three cases show the limits. An out_x of 5 is held at 2, which gives 2 × 1080 = 2160, just
// right of the frame. A width of 0, or of 0.0005 (about half a pixel), is raised to 10 pixels, so
// scale gets a real size.
TEST(EditorGraphLayout, DetachedRegionsAreSizedClampedAndPlacedInOrder) {
    struct Case {
        double out_x;
        double out_width;
        std::string overlay;
        std::string scale;
    };
    const std::vector<Case> cases{
        {5, 0.5, "[ca0][d0_0]overlay=2160:0[c0];", "scale=540:"},
        {0.25, 0, "[ca0][d0_0]overlay=270:0[c0];", "scale=10:"},
        {0.25, 0.0005, "[ca0][d0_0]overlay=270:0[c0];", "scale=10:"},
    };
    for (const auto& c : cases) {
        const EditorRegion floating = floating_at(c.out_x, 0, c.out_width, 0.5);
        const auto text = graph({scene_of({EditorRow{.weight = 1, .regions = {whole_frame(), floating}}})});
        EXPECT_TRUE(contains(text, c.overlay)) << text;
        EXPECT_TRUE(contains(text, c.scale)) << text;
    }

    // Two floating regions are laid over the scene in list order, so the later one covers the
    // earlier. The first result goes to a label of its own, cd0_0, and only the last writes c0.
    // The second sits at 0.5 × 1920 = 960.
    const EditorRegion first = floating_at(0, 0, 0.5, 0.5);
    const EditorRegion second = floating_at(0, 0.5, 0.5, 0.5);
    const auto text = graph({scene_of({EditorRow{.weight = 1, .regions = {whole_frame(), first, second}}})});
    EXPECT_TRUE(contains(text, "[ca0][d0_0]overlay=0:0[cd0_0];")) << text;
    EXPECT_TRUE(contains(text, "[cd0_0][d0_1]overlay=0:960[c0];")) << text;
}

// The steps build on each other: mask, border picture, fade, then shadow. The mask is multiplied
// with the alpha the region already has, so pixels that were transparent stay so. Because the fade
// comes before the split into picture and shadow, both fade together.
TEST(EditorGraphLayout, DetachedMaskBorderShadowAndFades) {
    // On the 1080 × 1920 frame this is a box of 540 × 480 at (108, 192).
    EditorRegion floating = floating_at(0.1, 0.1, 0.5, 0.25);
    floating.out_shadow_color = 0xff8000;
    floating.out_shadow_opacity = 0.5;
    // A blur of 3 gives a sigma of 1.5, half of it. The shadow is padded by 6 pixels on each side,
    // hence iw+12, so the blur has room to spread past the edge.
    floating.out_shadow_blur = 3;
    // The shadow's place takes back the padding and adds the offset: 108 − 6 + 4 = 106 across, and
    // 192 − 6 = 186 down.
    floating.out_shadow_offset_x = 4;
    // Only the kind is set, so the 0.5 seconds in the expected fade is the default length. The
    // setpts before it starts the region's clock at 0, which is why the fade has st=0.
    floating.transition = RegionTransition{.in_kind = TransitionKind::Fade};
    EditorGraphInputs inputs;
    // The outer list goes by scene, the inner one by floating region within the scene. Numbers 1
    // and 2 are ffmpeg inputs and come back as [1:v] and [2:v].
    inputs.detached_inputs = {{LayerInputs{.mask = 1, .border = 2}}};
    const auto text =
        graph({scene_of({EditorRow{.weight = 1, .regions = {whole_frame(), floating}}})}, inputs);
    EXPECT_TRUE(contains(
        text,
        "[1:v]scale=540:480,format=gray[d0_0msk];[d0_0c]format=rgba,split[d0_0c1][d0_0c2];"
        "[d0_0c2]alphaextract[d0_0ca];[d0_0ca][d0_0msk]blend=all_mode=multiply:shortest=1[d0_0cam];"
        "[d0_0c1][d0_0cam]alphamerge[d0_0r];[2:v]scale=540:480[d0_0bf];[d0_0r][d0_0bf]overlay=0:0[d0_0];"
        "[d0_0]setpts=PTS-STARTPTS,format=rgba,fade=t=in:st=0.0000:d=0.5000:alpha=1[d0_0fd];"
        "[d0_0fd]split[d0_0fdm][d0_0fds];[d0_0fds]pad=iw+12:ih+12:6:6:color=0x00000000,format=rgba,"
        "lutrgb=r=255:g=128:b=0,colorchannelmixer=aa=0.5000,gblur=sigma=1.500[d0_0fdsh];"
        "[ca0][d0_0fdsh]overlay=106:186[dsm0_0];[dsm0_0][d0_0fdm]overlay=108:192[c0];"))
        << text;

    // Without a mask the alpha is not taken apart and merged again; the region is only brought to
    // rgba so the border picture can be laid over it.
    inputs.detached_inputs = {{LayerInputs{.mask = std::nullopt, .border = 2}}};
    const auto border_only =
        graph({scene_of({EditorRow{.weight = 1, .regions = {whole_frame(), floating}}})}, inputs);
    EXPECT_TRUE(contains(border_only,
                         "[2:v]scale=540:480[d0_0bf];[d0_0c]format=rgba[d0_0cc];"
                         "[d0_0cc][d0_0bf]overlay=0:0[d0_0];"))
        << border_only;
}

TEST(EditorGraphLayout, DetachedCornersWithoutPictures) {
    EditorRegion floating = floating_at(0, 0, 0.1, 0.05);  // 108 × 96
    floating.out_border_radius = 0.5;
    // No mask or border input is passed, so the corners are cut by a geq expression. The corner
    // squares begin at 24 from the left and top, at 108 − 24 = 84 and at 96 − 24 = 72. A pixel in
    // one is kept if its squared distance from the arc's centre is at most 24² = 576.
    auto text = graph({scene_of({EditorRow{.weight = 1, .regions = {whole_frame(), floating}}})});
    // r = round(0.5 × 96 × 0.5) = 24
    EXPECT_TRUE(contains(text,
                         "geq=r='r(X\\,Y)':g='g(X\\,Y)':b='b(X\\,Y)':a='if(lt(X\\,24)*lt(Y\\,24)\\,"
                         "if(lte((24-X)*(24-X)+(24-Y)*(24-Y)\\,576)\\,alpha(X\\,Y)\\,0)\\,if(gt(X\\,84)"))
        << text;
    // The last corner in the nested ifs is the bottom right. Pixels outside the corner squares
    // fall through to the final branch and keep their own alpha.
    EXPECT_TRUE(contains(text,
                         "if(gt(X\\,84)*gt(Y\\,72)\\,if(lte((X-84)*(X-84)+(Y-72)*(Y-72)\\,576)\\,alpha(X\\,Y)"
                         "\\,0)\\,alpha(X\\,Y)))))'[d0_0];"))
        << text;

    // With a radius for one corner and a border width set as well, geq is still used but no longer
    // with the expression for one shared radius.
    floating.out_radius_tl = 0.25;
    floating.out_border_width = 3;
    text = graph({scene_of({EditorRow{.weight = 1, .regions = {whole_frame(), floating}}})});
    EXPECT_TRUE(contains(text, "format=rgba,geq=")) << text;
    EXPECT_FALSE(contains(text, "if(lt(X\\,24)*lt(Y\\,24)")) << text;
}

// Each overlay is stretched to the frame and takes the place of the plain copy from c to v. A
// video goes to yuva420p and an image to rgba, both formats with alpha, so the scene shows
// through. With shortest=1 the output ends with the shorter of the two streams.
TEST(EditorGraphLayout, SceneOverlaysScaleToTheFrame) {
    RenderScene scene = plain_scene();
    scene.overlay = RenderOverlay{.path = "x.webm", .kind = OverlayKind::Video};
    RenderScene image = plain_scene();
    image.overlay = RenderOverlay{.path = "x.png", .kind = OverlayKind::Image};
    EditorGraphInputs inputs;
    // The list is indexed by scene: input 7 belongs to scene 0 and input 8 to scene 1.
    inputs.overlay_inputs = {7, 8};
    const auto text = graph({scene, image}, inputs);
    EXPECT_TRUE(
        contains(text, "[7:v]scale=1080:1920,format=yuva420p[ov0];[c0][ov0]overlay=0:0:shortest=1[v0];"))
        << text;
    EXPECT_TRUE(contains(text, "[8:v]scale=1080:1920,format=rgba[ov1];[c1][ov1]overlay=0:0:shortest=1[v1];"))
        << text;
}

// The transition is stored on the scene before the joint. Once a joint has one, picture and sound
// are joined step by step into jv and ja labels, and null and anull rename the last pair to outv
// and outa. Without one, a single concat does it.
TEST(EditorGraphJoins, CutsAndCrossfades) {
    RenderScene first = plain_scene(0, 5);
    first.scene_transition =
        merge::SceneTransition{.kind = merge::SceneTransitionKind::Dissolve, .duration = 2};
    // The post-roll lengthens the scene from 5 to 6 seconds, so a dissolve of 2 starts at 6 − 2 =
    // 4. The second scene's pre-roll has no part in this offset.
    first.post_roll = 1;
    RenderScene second = plain_scene(10, 15);
    second.pre_roll = 1;
    auto text = graph({first, second});
    EXPECT_TRUE(
        text.ends_with("[v0][v1]xfade=transition=dissolve:duration=2.000:offset=4.000[jv1];"
                       "[0:a][1:a]acrossfade=d=2.000:c1=tri:c2=tri[ja1];[jv1]null[outv];[ja1]anull[outa]"))
        << text;

    // only the last scene carries one: the single concat
    first.scene_transition.reset();
    // Nothing follows the last scene, so its transition has no joint to act on and is left out.
    second.scene_transition = merge::SceneTransition{.kind = merge::SceneTransitionKind::Fade, .duration = 1};
    text = graph({first, second});
    EXPECT_TRUE(text.ends_with("[v0][0:a][v1][1:a]concat=n=2:v=1:a=1[outv][outa]")) << text;

    // three scenes, a transition only between the second and the third
    RenderScene middle = plain_scene(20, 23);
    // A duration of 0.01 is raised to 0.04 seconds, in the xfade and the acrossfade alike, so
    // picture and sound overlap by the same time.
    middle.scene_transition =
        merge::SceneTransition{.kind = merge::SceneTransitionKind::WipeLeft, .duration = 0.01};
    RenderScene third = plain_scene(30, 33);
    // The offset counts from the start of what is joined so far. The first two scenes give 0.02 +
    // 3 = 3.02 seconds, and 3.02 − 0.04 = 2.98. The plain joint before it uses separate concats
    // for picture and sound, as the two chains run apart from there on.
    text = graph({plain_scene(0, 0.02), middle, third});
    EXPECT_TRUE(
        text.ends_with("[v0][v1]concat=n=2:v=1:a=0[jv1];[0:a][1:a]concat=n=2:v=0:a=1[ja1];"
                       "[jv1][v2]xfade=transition=wipeleft:duration=0.040:offset=2.980[jv2];"
                       "[ja1][2:a]acrossfade=d=0.040:c1=tri:c2=tri[ja2];[jv2]null[outv];[ja2]anull[outa]"))
        << text;

    // an offset that would be negative
    RenderScene short_one = plain_scene(0, 0.5);
    short_one.scene_transition =
        merge::SceneTransition{.kind = merge::SceneTransitionKind::Fade, .duration = 2};
    // The scene lasts 0.5 seconds and the fade 2, so the offset would be −1.5; it is held at 0.
    text = graph({short_one, plain_scene(1, 3)});
    EXPECT_TRUE(contains(text, "xfade=transition=fade:duration=2.000:offset=0.000[jv1];")) << text;
}

// The joins need a sound stream for each scene, so a silent source is given generated silence of
// the scene's length, post-roll included. It is numbered by scene, so two silent scenes fade from
// sil0 to sil1.
TEST(EditorGraphJoins, ASourceWithoutSoundJoinsSilence) {
    RenderScene silent = plain_scene(0, 5);
    silent.source_has_audio = false;
    silent.post_roll = 0.5;
    EXPECT_TRUE(
        graph({silent}).ends_with("[c0]copy[v0];anullsrc=r=48000:cl=stereo,atrim=0:5.500[sil0];[v0][sil0]"
                                  "concat=n=1:v=1:a=1[outv][outa]"));
    silent.scene_transition = merge::SceneTransition{.kind = merge::SceneTransitionKind::Fade, .duration = 1};
    RenderScene next = plain_scene(6, 8);
    next.source_has_audio = false;
    const auto text = graph({silent, next});
    EXPECT_TRUE(contains(text, "[sil0][sil1]acrossfade=d=1.000:c1=tri:c2=tri[ja1];")) << text;
}

// On the test frame this is a box of 540 × 480 at (270, 192), shown from second 2 to second 5. The
// expected texts of the asset tests are built on these numbers.
RenderAsset example_asset() {
    RenderAsset asset;
    asset.path = "a.png";
    asset.kind = AssetKind::Image;
    asset.x = 0.25;
    asset.y = 0.1;
    asset.width = 0.5;
    asset.height = 0.25;
    asset.start_seconds = 2;
    asset.end_seconds = 5;
    return asset;
}

std::string asset_graph(const std::vector<RenderAsset>& assets, EditorGraphInputs inputs = {}) {
    // Set here after the caller's masks and borders are filled in, so the first asset is read from
    // [3:v] in these tests.
    inputs.first_asset_input = 3;
    return graph({plain_scene()}, inputs, assets);
}

// The picture is shrunk to fit its box and padded with transparent pixels, so the overlay position
// does not depend on the file's own proportions. The enable option limits it to its times.
TEST(EditorGraphAssets, OneImageIsFittedAndShownBetweenItsTimes) {
    const auto text = asset_graph({example_asset()});
    EXPECT_TRUE(
        text.ends_with("[outv][outa];[3:v]scale=540:480:force_original_aspect_ratio=decrease,pad=540:480:(ow-"
                       "iw)/2:(oh-ih)/2:"
                       "color=0x00000000,format=rgba,setsar=1[ass0];[outv][ass0]overlay=270:192:enable='"
                       "between(t,2.000,5.000)'"
                       "[voutF]"))
        << text;
    // An asset uses outv as its base, and a label in an ffmpeg graph can be taken only once. The
    // video label therefore has to move on to voutF.
    EXPECT_EQ(
        editor_graph_labels(std::vector{plain_scene()}, std::vector{example_asset()}, {}, {}, 1.0f).video,
        "voutF");
}

TEST(EditorGraphAssets, OpacityFadesAndMasks) {
    RenderAsset asset = example_asset();
    asset.opacity = 0.5;
    EXPECT_TRUE(contains(asset_graph({asset}), ",colorchannelmixer=aa=0.5000[ass0];"));
    // An opacity this close to 1 counts as full and adds no filter.
    asset.opacity = 0.9995;
    EXPECT_FALSE(contains(asset_graph({asset}), "colorchannelmixer"));

    asset.opacity = 1;
    // The fade starts at st=2, the asset's own start, since assets run on the clock of the
    // finished video.
    asset.transition = RegionTransition{.in_kind = TransitionKind::Fade, .in_duration = 0.5};
    EXPECT_TRUE(contains(asset_graph({asset}), "setsar=1,fade=t=in:st=2.0000:d=0.5000:alpha=1[ass0];"));
    EditorGraphInputs inputs;
    // With a mask the fitted picture goes to apre0 first, and the fade moves behind the
    // alphamerge. The mask is thus applied to the unfaded picture and the fade works on the
    // combined alpha.
    inputs.asset_inputs = {LayerInputs{.mask = 9, .border = std::nullopt}};
    const auto masked = asset_graph({asset}, inputs);
    EXPECT_TRUE(
        contains(masked,
                 ";[3:v]scale=540:480:force_original_aspect_ratio=decrease,pad=540:480:(ow-iw)/2:(oh-ih)/2:"
                 "color=0x00000000,format=rgba,setsar=1[apre0];[9:v]scale=540:480,format=gray[amsk0];"
                 "[apre0]format=rgba,split[ac10][ac20];[ac20]alphaextract[aca0];"
                 "[aca0][amsk0]blend=all_mode=multiply:shortest=1[acam0];[ac10][acam0]alphamerge[around0];"
                 "[around0]fade=t=in:st=2.0000:d=0.5000:alpha=1[ass0];"))
        << masked;

    // The border picture is laid over the masked result, so the mask does not cut it. With no fade
    // and full opacity nothing is left to do, and a copy supplies the label ass0.
    inputs.asset_inputs = {LayerInputs{.mask = 9, .border = 10}};
    asset.transition.reset();
    const auto framed = asset_graph({asset}, inputs);
    EXPECT_TRUE(contains(framed,
                         "[around0];[10:v]scale=540:480[abf0];[around0][abf0]overlay=0:0[abord0];"
                         "[abord0]copy[ass0];"))
        << framed;
}

// The order counts: crop, fit, flips, rotation, opacity. A left crop of 0.25 keeps 0.75 of the
// width starting at 0.25, and a top crop of 0.5 keeps the lower half. The turn of 90 degrees is
// written in radians as 1.570796, and rotw and roth enlarge the output so the turned corners are
// not cut off.
TEST(EditorGraphAssets, CropFitFlipsAndRotation) {
    RenderAsset asset = example_asset();
    asset.crop_left = 0.25;
    asset.crop_top = 0.5;
    asset.object_fit = "cover";
    asset.flip_x = true;
    asset.flip_y = true;
    asset.rotation_deg = 90;
    asset.opacity = 0.25;
    EXPECT_TRUE(contains(
        asset_graph({asset}),
        "[3:v]crop=iw*0.750000:ih*0.500000:iw*0.250000:ih*0.500000,scale=540:480:"
        "force_original_aspect_ratio=increase,crop=540:480,format=rgba,setsar=1,hflip,vflip,"
        "rotate=1.570796:c=none:ow=rotw(1.570796):oh=roth(1.570796),colorchannelmixer=aa=0.2500[ass0];"));
    asset = example_asset();
    // Fill stretches the picture to the box, so there is neither an aspect option nor padding.
    asset.object_fit = "fill";
    EXPECT_TRUE(contains(asset_graph({asset}), "[3:v]scale=540:480,format=rgba,setsar=1[ass0];"));
}

TEST(EditorGraphAssets, CornersOnlyOnPicturesWithoutMasks) {
    // A text asset ignores radius and border width here: no geq is written even though both are
    // set.
    RenderAsset text_asset = example_asset();
    text_asset.kind = AssetKind::Text;
    text_asset.radius_tl = 0.2;
    text_asset.border_width = 4;
    EXPECT_FALSE(contains(asset_graph({text_asset}), "geq="));

    RenderAsset image = text_asset;
    image.kind = AssetKind::Image;
    EditorGraphInputs inputs;
    // A border picture without a mask is not used for an image with corners. The geq expression
    // draws them, and input 5 is not read at all.
    inputs.asset_inputs = {LayerInputs{.mask = std::nullopt, .border = 5}};
    const auto text = asset_graph({image}, inputs);
    EXPECT_TRUE(contains(text, "setsar=1,format=rgba,geq=")) << text;
    EXPECT_FALSE(contains(text, "[5:v]")) << text;
}

// The picture so far is split: one copy is cut to the shape's box, blurred, cut by the mask and
// laid back at the same place and times, then the shape goes on top. Without a mask the blur is
// left out.
TEST(EditorGraphAssets, ShapesBlurWhatLiesBehindOnlyWithAMask) {
    RenderAsset shape = example_asset();
    shape.kind = AssetKind::Shape;
    shape.shape_blur = 0.2;
    EXPECT_FALSE(contains(asset_graph({shape}), "blk0"));
    EditorGraphInputs inputs;
    inputs.asset_inputs = {LayerInputs{.mask = 6, .border = std::nullopt}};
    EXPECT_TRUE(contains(
        asset_graph({shape}, inputs),
        ";[outv]split[blk0][blp0];[blp0]crop=540:480:270:192,gblur=sigma=30.000[blc0];"
        "[6:v]scale=540:480,format=gray[blm0];[blc0]format=rgba,split[blc10][blc20];"
        "[blc20]alphaextract[bla0];[bla0][blm0]blend=all_mode=multiply:shortest=1[blam0];"
        "[blc10][blam0]alphamerge[bls0];[blk0][bls0]overlay=270:192:enable='between(t,2.000,5.000)'[blb0];"
        "[blb0][ass0]overlay=270:192:enable='between(t,2.000,5.000)'[voutF]"));
    // its shadow is not made: nothing would take that stream
    shape.shadow_color = "#000000";
    const auto shadowed = asset_graph({shape}, inputs);
    EXPECT_FALSE(contains(shadowed, "assh0")) << shadowed;
    EXPECT_TRUE(contains(shadowed, "setsar=1[ass0];")) << shadowed;
}

// A blur of 1 gives a sigma of 0.5 and a padding of 4, and an opacity of 2 is held at 1. The
// shadow lies at 270 − 4 + 3 = 269 across and 192 − 4 = 188 down.
TEST(EditorGraphAssets, ShadowsAndStacking) {
    RenderAsset asset = example_asset();
    asset.shadow_color = "#ff8000";
    asset.shadow_blur = 1;
    asset.shadow_offset_x = 3;
    asset.shadow_opacity = 2;
    const auto shadow = asset_shadow(asset);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(*shadow,
              (AssetShadow{.sigma = 0.5, .pad = 4, .red = 255, .green = 128, .blue = 0, .opacity = 1}));
    // Picture and shadow need the same stream, and a label can be read only once, so the asset
    // ends in assbase0 and is split. The others write their ass label directly. Overlays follow
    // list order, and only the last one is named voutF.
    const auto text = asset_graph({asset, example_asset(), example_asset()});
    EXPECT_TRUE(contains(text, "setsar=1[assbase0];[assbase0]split")) << text;
    EXPECT_TRUE(
        contains(text,
                 ";[assbase0]split[ass0][asssrc0];[asssrc0]pad=iw+8:ih+8:4:4:color=0x00000000,"
                 "format=rgba,lutrgb=r=255:g=128:b=0,colorchannelmixer=aa=1.0000,gblur=sigma=0.500[assh0]"))
        << text;
    EXPECT_TRUE(contains(text,
                         ";[outv][assh0]overlay=269:188:enable='between(t,2.000,5.000)'[vshad0];"
                         "[vshad0][ass0]overlay=270:192:enable='between(t,2.000,5.000)'[vout0];"
                         "[vout0][ass1]overlay=270:192:enable='between(t,2.000,5.000)'[vout1];"
                         "[vout1][ass2]overlay=270:192:enable='between(t,2.000,5.000)'[voutF]"))
        << text;
    // With no opacity there is no shadow at all, so the graph does not carry a blur nobody would
    // see.
    asset.shadow_opacity = 0;
    EXPECT_FALSE(asset_shadow(asset));
}

struct AudioCase {
    const char* name;
    std::vector<RenderAudio> audios;
    std::vector<RenderAudioRange> master;
    float master_volume;
    std::string tail;  // what follows "[outv][outa]"
};

// Volumes are held between 0 and 1: 3 becomes 1 and −2 becomes 0. A master volume of 1.0005 counts
// as unchanged and adds nothing. A track of 0.005 seconds is raised to 0.010. The delay, in
// milliseconds for both channels, comes before the volume, so a track's ranges use the times of
// the finished video. With normalize=0 the mix keeps the levels, and duration=first ends it with
// the main sound.
TEST(EditorGraphAudio, MasterRangesTracksAndTheMix) {
    const std::vector<AudioCase> cases{
        {"master volume", {}, {}, 0.8f, ";[outa]volume=0.800[mainA];[mainA]anull[aoutF]"},
        {"one range",
         {},
         {{.start_seconds = 1, .end_seconds = 2, .volume = 0}},
         1.0f,
         ";[outa]volume=enable='between(t,1.000,2.000)':volume=0.0000[mainA];[mainA]anull[aoutF]"},
        {"ranges and master",
         {},
         {{.start_seconds = 1, .end_seconds = 2, .volume = 3}},
         0.5f,
         ";[outa]volume=enable='between(t,1.000,2.000)':volume=1.0000,volume=0.500[mainA];[mainA]anull["
         "aoutF]"},
        {"unchanged", {}, {}, 1.0005f, ""},
        {"added track",
         {{.path = "m.mp3", .start_seconds = 10, .end_seconds = 12.5, .volume = 1, .ranges = {}}},
         {},
         1.0f,
         ";[outa]anull[mainA];[4:a]atrim=0:2.500,asetpts=PTS-STARTPTS,adelay=10000|10000,volume=1.000[at0];"
         "[mainA][at0]amix=inputs=2:duration=first:dropout_transition=0:normalize=0[aoutF]"},
        {"track with a range",
         {{.path = "m.mp3",
           .start_seconds = 1,
           .end_seconds = 1.005,
           .volume = -2,
           .ranges = {{.start_seconds = 1, .end_seconds = 1.5, .volume = 0.5}}}},
         {},
         1.0f,
         ";[outa]anull[mainA];[4:a]atrim=0:0.010,asetpts=PTS-STARTPTS,adelay=1000|1000,"
         "volume=enable='between(t,1.000,1.500)':volume=0.5000,volume=0.000[at0];"
         "[mainA][at0]amix=inputs=2:duration=first:dropout_transition=0:normalize=0[aoutF]"},
    };
    EditorGraphInputs inputs;
    inputs.first_audio_input = 4;
    for (const auto& c : cases) {
        const auto text = graph({plain_scene()}, inputs, {}, c.audios, c.master, c.master_volume);
        const std::string head = "[outv][outa]";
        ASSERT_TRUE(contains(text, head)) << c.name;
        // The rest of the graph is compared whole, so an extra filter or a stray separator at the
        // end fails too.
        EXPECT_EQ(text.substr(text.find(head) + head.size()), c.tail) << c.name;
        // An empty tail means no mixing stage was written, so the sound keeps the label that
        // concat gave it.
        EXPECT_EQ(
            editor_graph_labels(std::vector{plain_scene()}, {}, c.audios, c.master, c.master_volume).audio,
            c.tail.empty() ? "outa" : "aoutF")
            << c.name;
    }
}

// The region's sound starts where its scene starts in the finished video, here at 4 seconds, hence
// adelay=4000. The scene's own times, 10 to 12, only give the length of 2 seconds.
TEST(EditorGraphAudio, RegionVideosAreHeardInTheirScenes) {
    EditorRegion own = whole_frame();
    own.video_input = 5;
    own.video_has_audio = true;
    own.video_start = 3;
    // This range is in the video's own time. With the video entering at 3 and the scene placed at
    // 4, second 5 becomes 5 − 3 + 4 = 6, and second 6 becomes 7.
    own.video_audio_ranges = {{.start_seconds = 5, .end_seconds = 6, .volume = 0.5f}};
    RenderScene second = scene_of({EditorRow{.weight = 1, .regions = {own}}}, 10, 12);
    auto text = graph({plain_scene(0, 4), second});
    EXPECT_TRUE(contains(text,
                         ";[outa]anull[mainA];[5:a]atrim=0:2.000,asetpts=PTS-STARTPTS,adelay=4000|4000,"
                         "volume=enable='between(t,6.000,7.000)':volume=0.5000,volume=1.000[vat0];"
                         "[mainA][vat0]amix=inputs=2:duration=first:dropout_transition=0:normalize=0[aoutF]"))
        << text;
    // the region's own video, trimmed to the scene
    EXPECT_TRUE(
        contains(text, "[5:v]setpts=PTS-STARTPTS,tpad=stop_duration=2.000:color=black,trim=duration=2.000,"))
        << text;

    // two scenes showing it: two entries; silenced: none
    text = graph({second, second});
    EXPECT_TRUE(contains(text, "[vat1];[mainA][vat0][vat1]amix=inputs=3:")) << text;
    // At volume 0 the track is dropped and not mixed in at zero.
    own.video_volume = 0;
    EXPECT_FALSE(contains(graph({scene_of({EditorRow{.weight = 1, .regions = {own}}})}), "vat0"));
    own.video_volume = 0.25f;
    EXPECT_TRUE(
        contains(graph({scene_of({EditorRow{.weight = 1, .regions = {own}}})}), "volume=0.250[vat0]"));
}

}  // namespace
}  // namespace qv::editor
