// What every writer stores, pinned: a fixed set of small images made here is saved through
// the I/O component in every format the registry says it can write, stream form and file
// form, and the SHA-256 of each output must equal the one listed below. The list was taken
// from the writers as they stood; a change of a writer's bytes shows here first (and, when
// intended, the line of the list is replaced by the one the failure prints). A format the
// list lacks fails too, so a new writer gets its line.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "datetime.h"
#include "file_util.h"
#include "hash.h"
#include "pcxtga_test_util.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "temp_dir.h"

namespace rs {
namespace writer_hashes_test {

using namespace rs::test;

// "<extension>/<image>/<form>" -> SHA-256 of the output; "aborted" when the save set the
// abort flag (PDF and PostScript here: their writers are the PDF unit's, which this program
// does not start; a file save in a format whose subsystem this build lacks), "raised" when it
// raised (a stream save in such a format).
const std::map<std::string, std::string> kExpected = {
    {"dds/bw1/file", "49f05d2141c913d70697b95a22bf2d2acde59964b90cb66a5c3449fe3767963e"},
    {"dds/bw1/stream", "49f05d2141c913d70697b95a22bf2d2acde59964b90cb66a5c3449fe3767963e"},
    {"dds/grey16/file", "58a348f4a9219f66af0e565980507071e38528952baceb2307ec432313df1db8"},
    {"dds/grey16/stream", "58a348f4a9219f66af0e565980507071e38528952baceb2307ec432313df1db8"},
    {"dds/grey8/file", "8e1a8d70232fd4d74922905a656d2d874303ed7e507a1a9d8b3e4429d07aa5f6"},
    {"dds/grey8/stream", "8e1a8d70232fd4d74922905a656d2d874303ed7e507a1a9d8b3e4429d07aa5f6"},
    {"dds/pal8/file", "df380382574a44325915f914b6e818dd7eafabaa23125c6bef986b0323290b36"},
    {"dds/pal8/stream", "df380382574a44325915f914b6e818dd7eafabaa23125c6bef986b0323290b36"},
    {"dds/rgb24/file", "d69a93aa6f536a8af29d1ba3f32ba69bd24a4c906aadc42889ee6fc8cddf3727"},
    {"dds/rgb24/stream", "d69a93aa6f536a8af29d1ba3f32ba69bd24a4c906aadc42889ee6fc8cddf3727"},
    {"dds/rgb24a/file", "42b6eb1931aa773731da1d4856bb679a6b0be9cdbab363d2363d726027cc6419"},
    {"dds/rgb24a/stream", "42b6eb1931aa773731da1d4856bb679a6b0be9cdbab363d2363d726027cc6419"},
    {"dds/rgb48/file", "171bce5fb9dde434c1d0906c603f9162ca5f9ca4053fef4fe176f271db39120a"},
    {"dds/rgb48/stream", "171bce5fb9dde434c1d0906c603f9162ca5f9ca4053fef4fe176f271db39120a"},
    {"wdp/bw1/file", "42e9aeb9031903aaa66691c38b10101ab8297b3ce72596f1031f300905adcdfc"},
    {"wdp/bw1/stream", "42e9aeb9031903aaa66691c38b10101ab8297b3ce72596f1031f300905adcdfc"},
    {"wdp/grey16/file", "144a6d090207eff120cb7944e804cd4abbf5f66ad8da236b867fb7c6d34bca42"},
    {"wdp/grey16/stream", "144a6d090207eff120cb7944e804cd4abbf5f66ad8da236b867fb7c6d34bca42"},
    {"wdp/grey8/file", "b51f53e589d04541b32e9a1844ee9c07e2bb5ac8c6abf8c69a34758310213ce5"},
    {"wdp/grey8/stream", "b51f53e589d04541b32e9a1844ee9c07e2bb5ac8c6abf8c69a34758310213ce5"},
    {"wdp/pal8/file", "a9715aadf77484230ebf90944cf82e8ba115f636725062c24d849f2d26d10add"},
    {"wdp/pal8/stream", "a9715aadf77484230ebf90944cf82e8ba115f636725062c24d849f2d26d10add"},
    {"wdp/rgb24/file", "edce0764e3df47124067cdaa6a5b4d3f61e234285304d70d0a8857733b01a761"},
    {"wdp/rgb24/stream", "edce0764e3df47124067cdaa6a5b4d3f61e234285304d70d0a8857733b01a761"},
    {"wdp/rgb24a/file", "e267b62c841d978dfb905496b2459f58eed654dd0bd32efca3f483402417ad91"},
    {"wdp/rgb24a/stream", "e267b62c841d978dfb905496b2459f58eed654dd0bd32efca3f483402417ad91"},
    {"wdp/rgb48/file", "93984129d81a28585ebe54258be3c4d58501a3ec02eaee067b9560120c380fc8"},
    {"wdp/rgb48/stream", "93984129d81a28585ebe54258be3c4d58501a3ec02eaee067b9560120c380fc8"},
    {"21/bw1/file", "7c6d09e40fbc63c0b736dd37bed03a3233fb639112fd7d7f38a7ed0767d13b6e"},
    {"21/bw1/stream", "7c6d09e40fbc63c0b736dd37bed03a3233fb639112fd7d7f38a7ed0767d13b6e"},
    {"21/grey16/file", "d683cb3ce24ce14bc2049910ee1ea9384cf10f41be12e33ba954f205638de217"},
    {"21/grey16/stream", "d683cb3ce24ce14bc2049910ee1ea9384cf10f41be12e33ba954f205638de217"},
    {"21/grey8/file", "08e67dc0378a84e6f6a65f2639cd8c416a064d7860c42b7ed4693442bbcf3d65"},
    {"21/grey8/stream", "08e67dc0378a84e6f6a65f2639cd8c416a064d7860c42b7ed4693442bbcf3d65"},
    {"21/pal8/file", "ffce5c23922081867b9962d32996cdabf99021e575b1d3f57baa4b2386a1207d"},
    {"21/pal8/stream", "ffce5c23922081867b9962d32996cdabf99021e575b1d3f57baa4b2386a1207d"},
    {"21/rgb24/file", "f0ed114c07cf16fa9584aa507fff8bab2e10e75e420984f7bfa83a2e5e9270bc"},
    {"21/rgb24/stream", "f0ed114c07cf16fa9584aa507fff8bab2e10e75e420984f7bfa83a2e5e9270bc"},
    {"21/rgb24a/file", "0f8ff745b22c3be9cc0ebae18a97f87aa545a55a307806acaa8a7c8ff540d28e"},
    {"21/rgb24a/stream", "0f8ff745b22c3be9cc0ebae18a97f87aa545a55a307806acaa8a7c8ff540d28e"},
    {"21/rgb48/file", "08819948bb7fcb93e127e2db98df30472f5e80a59a445c939f04dc2265f86040"},
    {"21/rgb48/stream", "08819948bb7fcb93e127e2db98df30472f5e80a59a445c939f04dc2265f86040"},
    {"all/bw1/file", "aborted"},
    {"all/bw1/stream", "aborted"},
    {"all/grey16/file", "aborted"},
    {"all/grey16/stream", "aborted"},
    {"all/grey8/file", "aborted"},
    {"all/grey8/stream", "aborted"},
    {"all/pal8/file", "aborted"},
    {"all/pal8/stream", "aborted"},
    {"all/rgb24/file", "aborted"},
    {"all/rgb24/stream", "aborted"},
    {"all/rgb24a/file", "aborted"},
    {"all/rgb24a/stream", "aborted"},
    {"all/rgb48/file", "aborted"},
    {"all/rgb48/stream", "aborted"},
    {"bmp/bw1/file", "5782428c81e5fa7dd0213071f5f8ea96d987b6864a21859fe3c6eb7a1c472521"},
    {"bmp/bw1/stream", "5782428c81e5fa7dd0213071f5f8ea96d987b6864a21859fe3c6eb7a1c472521"},
    {"bmp/grey16/file", "0cd12bcc29ffd3062669eddb6fb2fa4e0b42e7491cfe35509aad555f375fe205"},
    {"bmp/grey16/stream", "0cd12bcc29ffd3062669eddb6fb2fa4e0b42e7491cfe35509aad555f375fe205"},
    {"bmp/grey8/file", "f7b07994cd08895e1008947629e99af6f55c8dbe73c76e70ac467e7cfaf3355b"},
    {"bmp/grey8/stream", "f7b07994cd08895e1008947629e99af6f55c8dbe73c76e70ac467e7cfaf3355b"},
    {"bmp/pal8/file", "5ff9447b06f561e4a8b8c341e3c1bd8e2cd16632dcb733ac42648c539ea319b0"},
    {"bmp/pal8/stream", "5ff9447b06f561e4a8b8c341e3c1bd8e2cd16632dcb733ac42648c539ea319b0"},
    {"bmp/rgb24/file", "6f69418f74aee6010eb4a0e3c65f84f33e48dbc3bba6a8d2b56701bd817d67ca"},
    {"bmp/rgb24/stream", "6f69418f74aee6010eb4a0e3c65f84f33e48dbc3bba6a8d2b56701bd817d67ca"},
    {"bmp/rgb24a/file", "2079b9cf22dfc90c7b7e08e2fb9d4800e9e423cefd5e6fd1d0d036085c47ae95"},
    {"bmp/rgb24a/stream", "2079b9cf22dfc90c7b7e08e2fb9d4800e9e423cefd5e6fd1d0d036085c47ae95"},
    {"bmp/rgb48/file", "0a2615b8968052534ca2ec1a111bd86e7a549b12212c1c077942b7fde6b538a3"},
    {"bmp/rgb48/stream", "0a2615b8968052534ca2ec1a111bd86e7a549b12212c1c077942b7fde6b538a3"},
    {"dcx/bw1/file", "80c30e92f7f0c21b022bd5ced61a5903529e54225b0d56964cc5088b2505fdaf"},
    {"dcx/bw1/stream", "80c30e92f7f0c21b022bd5ced61a5903529e54225b0d56964cc5088b2505fdaf"},
    {"dcx/grey16/file", "039d8efcf5e977450c8976416957c9326bef3cb156efdcc4d6c485f6847b8ca5"},
    {"dcx/grey16/stream", "039d8efcf5e977450c8976416957c9326bef3cb156efdcc4d6c485f6847b8ca5"},
    {"dcx/grey8/file", "2a55fcf3c47ec8f8115701bc057d98aaa52215e796c65f285028e9ec136cb861"},
    {"dcx/grey8/stream", "2a55fcf3c47ec8f8115701bc057d98aaa52215e796c65f285028e9ec136cb861"},
    {"dcx/pal8/file", "e2a2516c4590782c2bbcfbfe51be010257923f67e96b1d12fdc55105f0acaf33"},
    {"dcx/pal8/stream", "e2a2516c4590782c2bbcfbfe51be010257923f67e96b1d12fdc55105f0acaf33"},
    {"dcx/rgb24/file", "e5644b2dae722138183d47a17e27817fc9d6af0bcc26aba662bc6191daa358c6"},
    {"dcx/rgb24/stream", "e5644b2dae722138183d47a17e27817fc9d6af0bcc26aba662bc6191daa358c6"},
    {"dcx/rgb24a/file", "24ab5e139f36724a54fa79b049227447eedf40aaad4f698533c5feda5391032d"},
    {"dcx/rgb24a/stream", "24ab5e139f36724a54fa79b049227447eedf40aaad4f698533c5feda5391032d"},
    {"dcx/rgb48/file", "98a0ba0ab7aabeacc8abe24ebe601cd3f1b5a1d45527e5ac3bedb76465587757"},
    {"dcx/rgb48/stream", "98a0ba0ab7aabeacc8abe24ebe601cd3f1b5a1d45527e5ac3bedb76465587757"},
    {"dicom/bw1/file", "aborted"},
    {"dicom/bw1/stream", "aborted"},
    {"dicom/grey16/file", "aborted"},
    {"dicom/grey16/stream", "aborted"},
    {"dicom/grey8/file", "aborted"},
    {"dicom/grey8/stream", "aborted"},
    {"dicom/pal8/file", "aborted"},
    {"dicom/pal8/stream", "aborted"},
    {"dicom/rgb24/file", "aborted"},
    {"dicom/rgb24/stream", "aborted"},
    {"dicom/rgb24a/file", "aborted"},
    {"dicom/rgb24a/stream", "aborted"},
    {"dicom/rgb48/file", "aborted"},
    {"dicom/rgb48/stream", "aborted"},
    {"gif/bw1/file", "4298f1393ee081827e30170a505e706bcfaf8fc37d4216f9b74744ade8e0688b"},
    {"gif/bw1/stream", "4298f1393ee081827e30170a505e706bcfaf8fc37d4216f9b74744ade8e0688b"},
    {"gif/grey16/file", "aea5bfe6bea19176ffceb6fbe4266626000133efda9fe6bd4205408461f9bf77"},
    {"gif/grey16/stream", "aea5bfe6bea19176ffceb6fbe4266626000133efda9fe6bd4205408461f9bf77"},
    {"gif/grey8/file", "eea149cb00cf4bcb896efd7a0e7f4b446fde32b4f0fb361053ffb2e312c5d9b0"},
    {"gif/grey8/stream", "eea149cb00cf4bcb896efd7a0e7f4b446fde32b4f0fb361053ffb2e312c5d9b0"},
    {"gif/pal8/file", "49df28dbb7937a18149a8b510b441575b7e9c9dad93aeb2b3fe2c2c97e5ba35f"},
    {"gif/pal8/stream", "49df28dbb7937a18149a8b510b441575b7e9c9dad93aeb2b3fe2c2c97e5ba35f"},
    {"gif/rgb24/file", "f9545f80f2e3bb24211030eb08f76548138d703377aa470ead83e0ccdd2412a3"},
    {"gif/rgb24/stream", "f9545f80f2e3bb24211030eb08f76548138d703377aa470ead83e0ccdd2412a3"},
    {"gif/rgb24a/file", "8eaec32c890b77647d76a5bf9cf3b6ec863c1208100499db94038d0743ead17b"},
    {"gif/rgb24a/stream", "8eaec32c890b77647d76a5bf9cf3b6ec863c1208100499db94038d0743ead17b"},
    {"gif/rgb48/file", "a44588f12f70107d092ecf03235d3b6b791e82eb419852580b3ef160896042ac"},
    {"gif/rgb48/stream", "a44588f12f70107d092ecf03235d3b6b791e82eb419852580b3ef160896042ac"},
    {"ico/bw1/file", "3a5aad99f4d1e13ef83a219e3c773028bdf38a6b852ee2e5658f139563ff8145"},
    {"ico/bw1/stream", "3a5aad99f4d1e13ef83a219e3c773028bdf38a6b852ee2e5658f139563ff8145"},
    {"ico/grey16/file", "6eaf40951e7806b2b8ba9c0c187eb278e16c7f3328a8c69f6836a59482de9542"},
    {"ico/grey16/stream", "6eaf40951e7806b2b8ba9c0c187eb278e16c7f3328a8c69f6836a59482de9542"},
    {"ico/grey8/file", "45af5908810e416d747a2d65f6e9f3b90ff791626e024aeb9e2096256380d0f7"},
    {"ico/grey8/stream", "45af5908810e416d747a2d65f6e9f3b90ff791626e024aeb9e2096256380d0f7"},
    {"ico/pal8/file", "4727455734dfafce506fbfc950eeabd582b48cd56659644a364e9ce33dd6643e"},
    {"ico/pal8/stream", "4727455734dfafce506fbfc950eeabd582b48cd56659644a364e9ce33dd6643e"},
    {"ico/rgb24/file", "9dec2626d3f87b994ec4eab027fd58f497e97126cc6aba5c086e4af8256ce7ea"},
    {"ico/rgb24/stream", "9dec2626d3f87b994ec4eab027fd58f497e97126cc6aba5c086e4af8256ce7ea"},
    {"ico/rgb24a/file", "de8997074b27d3c3f80e47637d8331ff140a160d190ff6f520ab9f06019c7087"},
    {"ico/rgb24a/stream", "de8997074b27d3c3f80e47637d8331ff140a160d190ff6f520ab9f06019c7087"},
    {"ico/rgb48/file", "3ec677a063c942f86fa30598183592bbd81d279ee27d64f904bb14610ab5ad17"},
    {"ico/rgb48/stream", "3ec677a063c942f86fa30598183592bbd81d279ee27d64f904bb14610ab5ad17"},
    {"j2k/bw1/file", "aborted"},
    {"j2k/bw1/stream", "aborted"},
    {"j2k/grey16/file", "aborted"},
    {"j2k/grey16/stream", "aborted"},
    {"j2k/grey8/file", "aborted"},
    {"j2k/grey8/stream", "aborted"},
    {"j2k/pal8/file", "aborted"},
    {"j2k/pal8/stream", "aborted"},
    {"j2k/rgb24/file", "aborted"},
    {"j2k/rgb24/stream", "aborted"},
    {"j2k/rgb24a/file", "aborted"},
    {"j2k/rgb24a/stream", "aborted"},
    {"j2k/rgb48/file", "aborted"},
    {"j2k/rgb48/stream", "aborted"},
    {"jp2/bw1/file", "aborted"},
    {"jp2/bw1/stream", "aborted"},
    {"jp2/grey16/file", "aborted"},
    {"jp2/grey16/stream", "aborted"},
    {"jp2/grey8/file", "aborted"},
    {"jp2/grey8/stream", "aborted"},
    {"jp2/pal8/file", "aborted"},
    {"jp2/pal8/stream", "aborted"},
    {"jp2/rgb24/file", "aborted"},
    {"jp2/rgb24/stream", "aborted"},
    {"jp2/rgb24a/file", "aborted"},
    {"jp2/rgb24a/stream", "aborted"},
    {"jp2/rgb48/file", "aborted"},
    {"jp2/rgb48/stream", "aborted"},
    {"jpeg/bw1/file", "5180404c3dcf8ac74d0a7062635b27f245eca0a048f3f0b284b3c5df1cc75f69"},
    {"jpeg/bw1/stream", "5180404c3dcf8ac74d0a7062635b27f245eca0a048f3f0b284b3c5df1cc75f69"},
    {"jpeg/grey16/file", "484db07a0e159b6370b41ac02f2ae6f76ceed827565f2d8f254e7cd3ff7b4355"},
    {"jpeg/grey16/stream", "484db07a0e159b6370b41ac02f2ae6f76ceed827565f2d8f254e7cd3ff7b4355"},
    {"jpeg/grey8/file", "9005a897af437e60773853c1245d373caa8814cd73065920f8821a01058c0ee7"},
    {"jpeg/grey8/stream", "9005a897af437e60773853c1245d373caa8814cd73065920f8821a01058c0ee7"},
    {"jpeg/pal8/file", "3ca2ba4409577977f5c39c53fc0397fa12b248ef5aaeaff369d480866248f922"},
    {"jpeg/pal8/stream", "3ca2ba4409577977f5c39c53fc0397fa12b248ef5aaeaff369d480866248f922"},
    {"jpeg/rgb24/file", "2732160758ea346a8cc53c46f013094a7d2d44be6d352875613f08294dcdcf00"},
    {"jpeg/rgb24/stream", "2732160758ea346a8cc53c46f013094a7d2d44be6d352875613f08294dcdcf00"},
    {"jpeg/rgb24a/file", "ab16f725c3b6feb299a20f10c2b475ac1250fcb526e13a21f7435b875f880b94"},
    {"jpeg/rgb24a/stream", "ab16f725c3b6feb299a20f10c2b475ac1250fcb526e13a21f7435b875f880b94"},
    {"jpeg/rgb48/file", "d2b28c1cabef04277f010d191cf134416d5c280333b14423d74b312c77887d2b"},
    {"jpeg/rgb48/stream", "d2b28c1cabef04277f010d191cf134416d5c280333b14423d74b312c77887d2b"},
    {"pcx/bw1/file", "5eb6daa4e80964d280d4751402a8b463f93c5f7f5b4efc5ef9b60876a18c738e"},
    {"pcx/bw1/stream", "5eb6daa4e80964d280d4751402a8b463f93c5f7f5b4efc5ef9b60876a18c738e"},
    {"pcx/grey16/file", "5ce7da9d4e2398d363c1de4dbd3899bc9818392d5c85c9b52cdc2c8bbf1d9cd2"},
    {"pcx/grey16/stream", "5ce7da9d4e2398d363c1de4dbd3899bc9818392d5c85c9b52cdc2c8bbf1d9cd2"},
    {"pcx/grey8/file", "83a52e14cd32004a3ca75b7dfd3afe56d1cff2aeae925846f6f4db65e0fbe9c3"},
    {"pcx/grey8/stream", "83a52e14cd32004a3ca75b7dfd3afe56d1cff2aeae925846f6f4db65e0fbe9c3"},
    {"pcx/pal8/file", "eae07e401048abab30d5ed73fe98ab9bedfe5f6ed245edd8054924a2008bb3cb"},
    {"pcx/pal8/stream", "eae07e401048abab30d5ed73fe98ab9bedfe5f6ed245edd8054924a2008bb3cb"},
    {"pcx/rgb24/file", "f76420e2f56af5847d8bb6e7ead995f626c24b4b0fff5c067342dbf9d4e1b198"},
    {"pcx/rgb24/stream", "f76420e2f56af5847d8bb6e7ead995f626c24b4b0fff5c067342dbf9d4e1b198"},
    {"pcx/rgb24a/file", "c7d631c84fc9788499d6e0d7b805c63914790e6f6d9b866c70ffe29e52d19cad"},
    {"pcx/rgb24a/stream", "c7d631c84fc9788499d6e0d7b805c63914790e6f6d9b866c70ffe29e52d19cad"},
    {"pcx/rgb48/file", "3825d7d1c07a64f74017d84e57d374bf292e46332ac640192d2252c25ceaba20"},
    {"pcx/rgb48/stream", "3825d7d1c07a64f74017d84e57d374bf292e46332ac640192d2252c25ceaba20"},
    {"pdf/bw1/file", "aborted"},
    {"pdf/bw1/stream", "aborted"},
    {"pdf/grey16/file", "aborted"},
    {"pdf/grey16/stream", "aborted"},
    {"pdf/grey8/file", "aborted"},
    {"pdf/grey8/stream", "aborted"},
    {"pdf/pal8/file", "aborted"},
    {"pdf/pal8/stream", "aborted"},
    {"pdf/rgb24/file", "aborted"},
    {"pdf/rgb24/stream", "aborted"},
    {"pdf/rgb24a/file", "aborted"},
    {"pdf/rgb24a/stream", "aborted"},
    {"pdf/rgb48/file", "aborted"},
    {"pdf/rgb48/stream", "aborted"},
    {"png/bw1/file", "de259e8b3a3a93e7449a7f5b142b804c8673bd4851ee1a7019fbdb6cf975c712"},
    {"png/bw1/stream", "de259e8b3a3a93e7449a7f5b142b804c8673bd4851ee1a7019fbdb6cf975c712"},
    {"png/grey16/file", "97c2c76fb015cbc2c7eaaa339fe42c6f466423502f07fd8fa04a597cd06f0601"},
    {"png/grey16/stream", "97c2c76fb015cbc2c7eaaa339fe42c6f466423502f07fd8fa04a597cd06f0601"},
    {"png/grey8/file", "65506934d55ed57346620774a62e88b8b01f7e8028955315fdecaa61a84fe830"},
    {"png/grey8/stream", "65506934d55ed57346620774a62e88b8b01f7e8028955315fdecaa61a84fe830"},
    {"png/pal8/file", "8cb3e1367ddd074022f458d8ab6ba275226c1552a5c5ef1f5da11fbb3e56f95d"},
    {"png/pal8/stream", "8cb3e1367ddd074022f458d8ab6ba275226c1552a5c5ef1f5da11fbb3e56f95d"},
    {"png/rgb24/file", "dcedafbcfc2897b74c7ee665efcb5de9ee65fff6373a223606693f410f24e550"},
    {"png/rgb24/stream", "dcedafbcfc2897b74c7ee665efcb5de9ee65fff6373a223606693f410f24e550"},
    {"png/rgb24a/file", "d06b3acefe1f5b90f95abffaccea6cd42c70efe2ae3139a00790e4b30d5ca3f7"},
    {"png/rgb24a/stream", "d06b3acefe1f5b90f95abffaccea6cd42c70efe2ae3139a00790e4b30d5ca3f7"},
    {"png/rgb48/file", "822b187eb7af4a57654f19443e7742a9e520a45ad0913569f04397ef51cb3ae7"},
    {"png/rgb48/stream", "822b187eb7af4a57654f19443e7742a9e520a45ad0913569f04397ef51cb3ae7"},
    {"ps/bw1/file", "aborted"},
    {"ps/bw1/stream", "aborted"},
    {"ps/grey16/file", "aborted"},
    {"ps/grey16/stream", "aborted"},
    {"ps/grey8/file", "aborted"},
    {"ps/grey8/stream", "aborted"},
    {"ps/pal8/file", "aborted"},
    {"ps/pal8/stream", "aborted"},
    {"ps/rgb24/file", "aborted"},
    {"ps/rgb24/stream", "aborted"},
    {"ps/rgb24a/file", "aborted"},
    {"ps/rgb24a/stream", "aborted"},
    {"ps/rgb48/file", "aborted"},
    {"ps/rgb48/stream", "aborted"},
    {"psd/bw1/file", "aborted"},
    {"psd/bw1/stream", "aborted"},
    {"psd/grey16/file", "aborted"},
    {"psd/grey16/stream", "aborted"},
    {"psd/grey8/file", "aborted"},
    {"psd/grey8/stream", "aborted"},
    {"psd/pal8/file", "aborted"},
    {"psd/pal8/stream", "aborted"},
    {"psd/rgb24/file", "aborted"},
    {"psd/rgb24/stream", "aborted"},
    {"psd/rgb24a/file", "aborted"},
    {"psd/rgb24a/stream", "aborted"},
    {"psd/rgb48/file", "aborted"},
    {"psd/rgb48/stream", "aborted"},
    {"pxm/bw1/file", "05665285d4f0cc1a7e8ec210c791ed0837644ecac305fb558fce17e2134d4ff8"},
    {"pxm/bw1/stream", "05665285d4f0cc1a7e8ec210c791ed0837644ecac305fb558fce17e2134d4ff8"},
    {"pxm/grey16/file", "5868d223a898845330d4b73939c7fc29a90096bd89422542af7f98d9df7579c0"},
    {"pxm/grey16/stream", "5868d223a898845330d4b73939c7fc29a90096bd89422542af7f98d9df7579c0"},
    {"pxm/grey8/file", "889036fb97f101b099b331a42da627890fc11d761d94c757c339b2c943a60603"},
    {"pxm/grey8/stream", "889036fb97f101b099b331a42da627890fc11d761d94c757c339b2c943a60603"},
    {"pxm/pal8/file", "c913259ca30e7d581c2f7c234ec88dd6fb56828a8d6adf6f98aee25c9ec1d413"},
    {"pxm/pal8/stream", "c913259ca30e7d581c2f7c234ec88dd6fb56828a8d6adf6f98aee25c9ec1d413"},
    {"pxm/rgb24/file", "6b9a1ea3ed2cd57a7893026ca5aa999a56eddb23f3392de7d691e6789f8f94a6"},
    {"pxm/rgb24/stream", "6b9a1ea3ed2cd57a7893026ca5aa999a56eddb23f3392de7d691e6789f8f94a6"},
    {"pxm/rgb24a/file", "a11d0c07b5ae430e6e9b146090596d62c1e592f80227de482645968281d24805"},
    {"pxm/rgb24a/stream", "a11d0c07b5ae430e6e9b146090596d62c1e592f80227de482645968281d24805"},
    {"pxm/rgb48/file", "89270c31694ca0d9861366e43869b6596a1ac0c58877d882e84ede9d4c8de481"},
    {"pxm/rgb48/stream", "e0ca05ac99f9882d666ceae12cf470c189a4439edb9154b335635d73c6a794dc"},
    {"rsn/bw1/file", "aborted"},
    {"rsn/bw1/stream", "raised"},
    {"rsn/grey16/file", "aborted"},
    {"rsn/grey16/stream", "raised"},
    {"rsn/grey8/file", "aborted"},
    {"rsn/grey8/stream", "raised"},
    {"rsn/pal8/file", "aborted"},
    {"rsn/pal8/stream", "raised"},
    {"rsn/rgb24/file", "aborted"},
    {"rsn/rgb24/stream", "raised"},
    {"rsn/rgb24a/file", "aborted"},
    {"rsn/rgb24a/stream", "raised"},
    {"rsn/rgb48/file", "aborted"},
    {"rsn/rgb48/stream", "raised"},
    {"rsv/bw1/file", "aborted"},
    {"rsv/bw1/stream", "aborted"},
    {"rsv/grey16/file", "aborted"},
    {"rsv/grey16/stream", "aborted"},
    {"rsv/grey8/file", "aborted"},
    {"rsv/grey8/stream", "aborted"},
    {"rsv/pal8/file", "aborted"},
    {"rsv/pal8/stream", "aborted"},
    {"rsv/rgb24/file", "aborted"},
    {"rsv/rgb24/stream", "aborted"},
    {"rsv/rgb24a/file", "aborted"},
    {"rsv/rgb24a/stream", "aborted"},
    {"rsv/rgb48/file", "aborted"},
    {"rsv/rgb48/stream", "aborted"},
    {"svg/bw1/file", "aborted"},
    {"svg/bw1/stream", "raised"},
    {"svg/grey16/file", "aborted"},
    {"svg/grey16/stream", "raised"},
    {"svg/grey8/file", "aborted"},
    {"svg/grey8/stream", "raised"},
    {"svg/pal8/file", "aborted"},
    {"svg/pal8/stream", "raised"},
    {"svg/rgb24/file", "aborted"},
    {"svg/rgb24/stream", "raised"},
    {"svg/rgb24a/file", "aborted"},
    {"svg/rgb24a/stream", "raised"},
    {"svg/rgb48/file", "aborted"},
    {"svg/rgb48/stream", "raised"},
    {"targa/bw1/file", "b6b3c5588f51a11c9876fc3878e6c2f099cec70f650077fdf1a8dc2c781a8c9f"},
    {"targa/bw1/stream", "b6b3c5588f51a11c9876fc3878e6c2f099cec70f650077fdf1a8dc2c781a8c9f"},
    {"targa/grey16/file", "267621fbb0e1f04a19ecd8cacda07f28fe1ead3eaffaff096818915fd819b275"},
    {"targa/grey16/stream", "267621fbb0e1f04a19ecd8cacda07f28fe1ead3eaffaff096818915fd819b275"},
    {"targa/grey8/file", "73e063ee97eb607508db098496547fcad364b575366667d57316a110a4ccb475"},
    {"targa/grey8/stream", "73e063ee97eb607508db098496547fcad364b575366667d57316a110a4ccb475"},
    {"targa/pal8/file", "31c4f219d0c74a6dfd2a4c3c3ff40733c38d5c070b066a726399de12b10cd52b"},
    {"targa/pal8/stream", "31c4f219d0c74a6dfd2a4c3c3ff40733c38d5c070b066a726399de12b10cd52b"},
    {"targa/rgb24/file", "991c602a7a7122b6aac96ea30c58856fdeb11e8b5b65e5fd4d26296dcc205cc3"},
    {"targa/rgb24/stream", "991c602a7a7122b6aac96ea30c58856fdeb11e8b5b65e5fd4d26296dcc205cc3"},
    {"targa/rgb24a/file", "ae399f765761b95e20ae05c9e1a2b6a2196b28c07a7ae43d41671d6ff97506de"},
    {"targa/rgb24a/stream", "ae399f765761b95e20ae05c9e1a2b6a2196b28c07a7ae43d41671d6ff97506de"},
    {"targa/rgb48/file", "9aaebfa95030acb9f3bf00bfc2de7531eb43442f7e235d0bde8484f181bdb783"},
    {"targa/rgb48/stream", "9aaebfa95030acb9f3bf00bfc2de7531eb43442f7e235d0bde8484f181bdb783"},
    {"tiff/bw1/file", "be786a9fb7b40a48709d8cc95319cd6267f929c18e43bac0c0ac0aecc822f4ea"},
    {"tiff/bw1/stream", "be786a9fb7b40a48709d8cc95319cd6267f929c18e43bac0c0ac0aecc822f4ea"},
    {"tiff/grey16/file", "095ddcdb16b229841761b899cfad5aa653aea348508f31f09fa9ff1de81d5bf5"},
    {"tiff/grey16/stream", "095ddcdb16b229841761b899cfad5aa653aea348508f31f09fa9ff1de81d5bf5"},
    {"tiff/grey8/file", "6c38c7707c71c44fe6a351feca2b35013f8ce74f73f0dfc41f1a0436e207c67d"},
    {"tiff/grey8/stream", "6c38c7707c71c44fe6a351feca2b35013f8ce74f73f0dfc41f1a0436e207c67d"},
    {"tiff/pal8/file", "4651150edca3aaa3e220c58dd6c4c4c060e1a8ebbb09485638653e01e86fdadc"},
    {"tiff/pal8/stream", "4651150edca3aaa3e220c58dd6c4c4c060e1a8ebbb09485638653e01e86fdadc"},
    {"tiff/rgb24/file", "98c3c2bdfdd01afa523fd126b7b1ac512ec4df67e3b6675471645047aea67452"},
    {"tiff/rgb24/stream", "98c3c2bdfdd01afa523fd126b7b1ac512ec4df67e3b6675471645047aea67452"},
    {"tiff/rgb24a/file", "ccf1d6ea2b5da1ab7ed267f8015c418db65e31ef020fc9658de388828ee84b39"},
    {"tiff/rgb24a/stream", "ccf1d6ea2b5da1ab7ed267f8015c418db65e31ef020fc9658de388828ee84b39"},
    {"tiff/rgb48/file", "0dbe7f5aac9abb29f51901ae97fe3119319c6ddd46c9bf9f28014b1188d5f603"},
    {"tiff/rgb48/stream", "0dbe7f5aac9abb29f51901ae97fe3119319c6ddd46c9bf9f28014b1188d5f603"},
    {"wbmp/bw1/file", "d6450e3b915fa8f3aa8581d2c01c539030bf63788dd432087c7cc12a8c46c787"},
    {"wbmp/bw1/stream", "d6450e3b915fa8f3aa8581d2c01c539030bf63788dd432087c7cc12a8c46c787"},
    {"wbmp/grey16/file", "2adab748b4e9528d36e25f4b84d48b6ec4c31319a32d8ff3bd43a560ae24240b"},
    {"wbmp/grey16/stream", "2adab748b4e9528d36e25f4b84d48b6ec4c31319a32d8ff3bd43a560ae24240b"},
    {"wbmp/grey8/file", "09d966726cc9aa07dcbaf76287fb2a66c63631c4a2c910a11d168794cd684b04"},
    {"wbmp/grey8/stream", "09d966726cc9aa07dcbaf76287fb2a66c63631c4a2c910a11d168794cd684b04"},
    {"wbmp/pal8/file", "3fd8bc53c810c1846e94e202f76780577f1ddb1e491347287fc5ac2736c10b18"},
    {"wbmp/pal8/stream", "3fd8bc53c810c1846e94e202f76780577f1ddb1e491347287fc5ac2736c10b18"},
    {"wbmp/rgb24/file", "93ab53b9becaab1f61aeee2463c8f17cb7a1d1f94977c61841e77ccae23d661e"},
    {"wbmp/rgb24/stream", "93ab53b9becaab1f61aeee2463c8f17cb7a1d1f94977c61841e77ccae23d661e"},
    {"wbmp/rgb24a/file", "b2e76538ae79e135072476084b7569cf804f579ba7b9e0d95e44f8f732001305"},
    {"wbmp/rgb24a/stream", "b2e76538ae79e135072476084b7569cf804f579ba7b9e0d95e44f8f732001305"},
    {"wbmp/rgb48/file", "93ab53b9becaab1f61aeee2463c8f17cb7a1d1f94977c61841e77ccae23d661e"},
    {"wbmp/rgb48/stream", "93ab53b9becaab1f61aeee2463c8f17cb7a1d1f94977c61841e77ccae23d661e"},
};

// With x up to 12 and y up to 6, a 1-bit row takes 13 bits, two bytes with three bits to spare.
// The pixel formulas in Fill are scaled to these sides, and each listed hash depends on them, so
// another size means a new list.
constexpr int32_t kW = 13, kH = 7; // odd sides: packed rows end inside a byte

// Gives B the format and the pixels that belong to Name. The values come from x and y alone, with
// no random numbers, so each run stores the same image. A name that no branch knows ends in the
// last one and becomes a plain rs24RGB image without any error, so a new name in kImages needs its
// own branch here.
void Fill(TRSBitmap& B, const std::string& Name) {
    using enum TRSPixelFormat;
    if (Name == "bw1") {
        B.Allocate(kW, kH, rs1g);
        // The pattern repeats every seven columns, which is not a multiple of eight, so
        // neighbouring bytes differ. Row 0 starts 1001010: x = 0 gives 0 and is set, x = 1 gives 3
        // and is not, x = 3 gives 9 % 7 = 2 and is set. The term with y shifts the pattern from
        // row to row, so swapped or repeated rows change the output.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                B.SetPixels_rs1g(x, y, (x * 3 + y * 5) % 7 < 3);
    } else if (Name == "grey8" || Name == "pal8") {
        // The two 8-bit images share this branch but not the meaning of a pixel: in grey8 the byte
        // is the brightness, in pal8 it is an index into the colour map assigned below.
        B.Allocate(kW, kH, Name == "grey8" ? rs8g : rs8p);
        // The grey values run over the byte range only in the last column: x = 12 and y = 3 give
        // 249, y = 4 gives 256, stored as 0, and y = 6 gives 270, stored as 14. The palette
        // indices stay within 0 to 4.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                B.SetPixels_rs8(x, y, static_cast<uint8_t>(Name == "grey8" ? x * 19 + y * 7 : (x + y) % 5));
        if (Name == "pal8") {
            // The map has an entry for each value a byte can hold, though the pixels use only the
            // first five; the loop below leaves entries 5 to 255 as they were constructed.
            TRSArrayOfTRGB map(256);
            // Five distinct colours whose channels move at different rates, so an exchange of
            // channels or entries shows in the bytes. Entry 0 is (0, 250, 30) and entry 4 is (240,
            // 90, 98). The casts cut nothing off for these five, but a seventh step would take
            // green to 250 - 6 * 40 = 10 and an eighth below zero.
            for (int32_t i = 0; i < 5; ++i)
                map[i] = Rgb(static_cast<uint8_t>(i * 60), static_cast<uint8_t>(250 - i * 40),
                             static_cast<uint8_t>(i * 17 + 30));
            // The map is assigned after Allocate has set the format to rs8p. Without it the pixels
            // would still be indices 0 to 4, but the five colours above would not be part of the
            // image.
            B.AssignColorMap(map);
        }
    } else if (Name == "grey16") {
        B.Allocate(kW, kH, rs16g);
        // The largest value is 12 * 4099 + 6 * 517 = 52290, so nothing wraps at 16 bits. Both
        // factors have a high and a low byte that are not zero and differ (4099 is 0x1003, 517 is
        // 0x0205), so a writer that changes its byte order or drops the low byte gives another
        // hash.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                B.SetPixels_rs16g(x, y, static_cast<uint16_t>(x * 4099 + y * 517));
    } else if (Name == "rgb48") {
        B.Allocate(kW, kH, rs48RGB);
        // Red follows x, green follows y and blue their product, so each channel has its own
        // pattern and an exchange of two of them is seen. The maxima are 60000, 54007 and 72 * 701
        // = 50472, all within 16 bits. Blue is 0 along the whole first row and first column.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                B.SetPixels_rs48RGB(x, y,
                                    TRGB48{static_cast<uint16_t>(x * 5000),
                                           static_cast<uint16_t>(y * 9000 + 7),
                                           static_cast<uint16_t>((x * y) * 701)});
    } else {
        // Both rgb24 and rgb24a come here and get the same colours. They differ only in the alpha
        // channel added below, so a difference between their two hashes in one format comes from
        // how its writer treats alpha.
        B.Allocate(kW, kH, rs24RGB);
        // The maxima are 12 * 19 = 228 for red, 6 * 36 = 216 for green and 12 * 7 + 6 * 11 = 150
        // for blue. At this size neither the casts nor the remainder change a value; they would
        // matter only for larger sides.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                B.SetPixels_rs24RGB(x, y,
                                    Rgb(static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 36),
                                        static_cast<uint8_t>((x * 7 + y * 11) % 256)));
        // AlphaChannel is asked for only for this name, so the plain rgb24 image goes to the
        // writers without Fill ever having touched an alpha channel.
        if (Name == "rgb24a") {
            TRSBitmap* a = B.AlphaChannel();
            // The first three columns are fully transparent, and from there alpha rises from 60 at
            // x = 3, y = 0 to 12 * 20 + 6 = 246 in the last corner. No pixel reaches 255. The
            // transparent columns keep their colours, so a writer that starts to clear or blend
            // colours under alpha 0 changes its hash.
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    a->SetPixels_rs8(x, y, static_cast<uint8_t>(x < 3 ? 0 : x * 20 + y));
            // This comes after the loops, when the alpha values are complete; moved above them, it
            // would run on a channel that is not filled yet.
            B.SyncAlphaChannel(false);
        }
    }
}

// Each name does three jobs: it picks the branch in Fill, forms the middle part of the key and
// becomes the name of the saved file. A new name therefore adds two results, stream and file, for
// every format that can be written, and the test fails until kExpected has a line for each. The
// order here has no effect on the comparison, which goes by key.
const char* const kImages[] = {"bw1", "grey8", "pal8", "grey16", "rgb24", "rgb24a", "rgb48"};

// Parameters that default to the day of the run (the TGA date stamp) are pinned, so the bytes
// are the same on every day.
void PinDates(TIOParams& P) {
    // The value belongs to one parameter object, so this has to be called again for each new
    // TRastrumIO, and before its save. Another fixed moment would do as well, but the hashes of
    // the outputs that store it would have to be listed anew.
    P.SetTGA_Date(EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5, 0));
}

// Turns one save into the text that stands in the list. Save must work on the same object that is
// passed as IO, since the abort flag is read from IO once Save has returned. The checks have an
// order: an exception counts first, then the flag, and the bytes are hashed only when neither
// occurred.
std::string Outcome(TRastrumIO& IO, const std::function<std::vector<uint8_t>()>& Save) {
    // Declared outside the try block so that the bytes are still there for the hash below.
    std::vector<uint8_t> bytes;
    try {
        // Only the save itself is guarded. Filling the bitmap and setting the parameters happen
        // before Outcome is called, so an exception from those fails the test instead of being
        // recorded as a result.
        bytes = Save();
    } catch (const std::exception&) {
        // Returning a word lets the loop go on with the next format, and lets the list demand the
        // exception: a stream save listed as "raised" that begins to work is reported like any
        // other change. Something thrown that does not derive from std::exception is not caught
        // here.
        return "raised";
    }
    // Whatever the save had put out before it gave up is dropped, so the length or content of a
    // partial output never enters the list.
    if (IO.Aborting())
        return "aborted";
    // The hash is compared as text, so its spelling has to match the list, lower-case digits
    // included. Empty output has no word of its own: a save that stores nothing and sets no flag
    // gives the SHA-256 of zero bytes, which then has to match the listed line like any other
    // hash.
    return HashToHex(THashAlgorithm::haSHA256, bytes.data(), bytes.size());
}

// Adds nothing to its base. It gives the test its suite name and takes over the preparation that
// CodecsStarted does before each test.
class WriterHashes : public CodecsStarted {};

// Works in two stages. First every writer is run on every image in both forms and the outcomes are
// collected, then the collection and the list are compared in both directions. Nothing is asserted
// during the saves, so one bad format does not hide the results of those after it.
TEST_F(WriterHashes, EveryWriterStoresTheListedBytes) {
    // The loop below dereferences this pointer, so the test has to stop here when there is no
    // registry.
    ASSERT_NE(GetGlobalSettings()->FileFormats(), nullptr);
    // Holds the files of the file form. It is declared outside the loops because all the saves
    // share it.
    TempDir dir;
    // The map sorts by key, so the report comes out in the order of the keys and not in that of
    // the registry. Entries whose key begins with a digit, such as 21/bw1/file, come before those
    // that begin with a letter.
    std::map<std::string, std::string> got;
    for (const TRSFileFormatInfo* info : *GetGlobalSettings()->FileFormats()) {
        // A format that can only be read has nothing to pin. If a format loses its write function
        // it is skipped here as well, and its lines in the list then turn up in the second
        // comparison as no longer written.
        if (!info->WriteFunction)
            continue;
        // Both forms pass this number to the save, so the writer is asked for by code in each of
        // them, and the stream form needs no file name.
        const int32_t code = info->FileType;
        // The first part of the key. A format without an extension goes by its number, which is
        // how keys such as 21/bw1/stream arise. The text has to differ between writable formats:
        // with equal texts the later format would replace the results of the earlier one in the
        // map, and one of them would go unchecked.
        const std::string ext =
            info->SuitableExtension().empty() ? std::to_string(code) : info->SuitableExtension();
        for (const char* image : kImages) {
            // For example "bmp/bw1", to which the two blocks below add "/stream" and "/file".
            const std::string key = ext + "/" + image;
            {
                // Each form gets an object, a bitmap and parameters of its own. An abort flag, a
                // changed parameter or a converted bitmap left by the stream save can thus not
                // reach the file save, and each outcome depends on one save alone.
                TRastrumIO io;
                // The image is built directly in the bitmap attached to the component, so no
                // loading is involved and a fault in a reader cannot change these hashes.
                Fill(*io.AttachedRSBitmap(), image);
                PinDates(io.Params());
                // Outcome calls the lambda before it returns, so capturing the locals by reference
                // is enough. The result is stored by assignment, so each key holds a single
                // outcome.
                got[key + "/stream"] = Outcome(io, [&] {
                    TMemoryStream s;
                    io.SaveToStream(s, code);
                    // The bytes are copied out before the stream goes out of scope at the end of
                    // the lambda. On an aborted save the copy is still made, and Outcome then
                    // discards it.
                    return StreamBytes(s);
                });
            }
            {
                // The same image is built and the date pinned a second time, so the two forms
                // start from equal input. Their results are still listed apart, as they need not
                // agree: pxm/rgb48 has one hash for the file and another for the stream.
                TRastrumIO io;
                Fill(*io.AttachedRSBitmap(), image);
                PinDates(io.Params());
                // The name carries the image and the extension, for example bw1.bmp, or bw1.21 for
                // a format known by its number. As long as the extensions differ, no save finds a
                // file left by an earlier one, which could otherwise be read back as its own
                // output.
                const std::string file = dir.File(std::string(image) + "." + ext);
                got[key + "/file"] = Outcome(io, [&] {
                    io.SaveToFile(file, code);
                    // A save that gives up may leave no file at all. The check turns that into
                    // empty bytes without trying to open the file, and Outcome then answers
                    // "aborted" from the flag. If the flag is not set, the empty bytes are hashed
                    // and compared like the content of a file.
                    return FileExists(file) ? ReadBytes(file) : std::vector<uint8_t>{};
                });
            }
        }
    }
    // Collects all differences, so a single run shows the full extent of a change and the list can
    // be brought up to date in one go.
    std::string lines;
    // The first direction goes from results to list and finds changed outcomes as well as keys the
    // list does not have. Both give the same kind of line, in the form of an entry of kExpected,
    // so it can be copied there as it is. The words "aborted" and "raised" are compared in the
    // same way as hashes.
    for (const auto& [key, hash] : got) {
        const auto it = kExpected.find(key);
        // The test for the end has to come first, because it->second may not be read when the key
        // was not found.
        if (it == kExpected.end() || it->second != hash)
            lines += "    {\"" + key + "\", \"" + hash + "\"},\n";
    }
    // The second direction finds entries that no save produced, which the first loop cannot see. A
    // format that drops out of the registry leaves 14 of them, seven images in two forms. These
    // lines are not entries for the list; they name the ones to delete if the loss is intended.
    for (const auto& [key, hash] : kExpected)
        if (!got.count(key))
            lines += "    (no longer written) " + key + "\n";
    // The only check of the outcomes. Empty text means that both maps hold the same keys with the
    // same values, and otherwise the message prints every difference at once.
    EXPECT_TRUE(lines.empty()) << "outputs that differ from the list:\n" << lines;
}

} // namespace writer_hashes_test
} // namespace rs
