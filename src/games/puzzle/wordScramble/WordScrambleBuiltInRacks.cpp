// The thirty built-in racks: the tiles, a bar, then the rack's own words. Their indices are written into saves.
#include "games/puzzle/wordScramble/WordScrambleLexicon.h"

namespace lumetto {

// The position of an entry is its rack index, from 0 for PLANET to 29 for TANGLE. A save stores
// that index in rackIndex and recentRackIndices, and WordScrambleGame::restore looks the rack up
// by it and compares the sorted tiles. Entries must therefore keep their places: if SILENT and
// CASTLE were swapped, a save on index 3 with the tiles of SILENT would meet CASTLE and be
// refused. Taking a word away has a similar cost, because restore refuses a run whose found list
// holds a word that the rack's set lacks. A new word breaks neither check.
const std::array<std::string_view, WordScrambleLexicon::builtInRackCount>& WordScrambleLexicon::builtInEntries() {
    // An entry is six tiles in capitals, one bar, and lower-case words parted by single spaces,
    // with the word that uses all six tiles among them. Words need at least three letters, since
    // submit turns shorter ones away, and may use each tile once: BUTTON can list tut because it
    // holds two T's. A rack also needs at least six words, the highest target a round can set;
    // MONKEY, the shortest list here, has twelve. The array type fixes the count: one entry too
    // many does not compile, while one too few compiles and leaves an empty view at the end.
    static constexpr std::array<std::string_view, builtInRackCount> entries{
        "PLANET|alp ant ante ape ate eat lane lap late lean leant leap leapt let nap nape neap neat net pal pale pan pane panel pant pat pate paten peal peat pelt pen penal pent pet petal plan plane planet plant plat plate platen plea pleat tale tan tap tape tea teal ten tepal",
        "STREAM|are arm arms art arts aster ear ears east eat eats era eras mar mare mars mart marts maser mast master mat mate mater maters mates mats meat meats mesa met meta ram rat rate rates rest same sat sate sea seam seat set smart smear star stare steam stem stream tame tamer tamers tames tar tare tares tea team teams tear tears term terms tram trams tsar",
        "GARDEN|age aged and anger are dang danger dare darn dear den drag ear earn egad end era erg gander garden gear grad grade grand nag near rad rag raged ran rang range ranged read red rend",
        "SILENT|enlist inlet inlets inset isle islet its lei leis lens lent lest let lets lien liens line lines lint lints list listen lit lite nest nets nil nit nits sent set silent silt sin sine sit site slit stein stile ten tens tie ties tile tiles tin tine tines tins tinsel",
        "CASTLE|ace aces act acts ale ales ate case cast caste castle cat cats cleat cleats east eat eats lace laces last late leas least let lets sac sale salt sat sate scale scat sea seal seat sect set slat slate stale steal talc tale tales tea teal teals",
        "FRIEND|den die din dine diner dire end fed fen fend fern fiend fin find finder fine fined finer fir fire fired fried friend infer ire red ref rein rend rid ride rife rind",
        "ORANGE|aeon aero age ago anger are argon ear earn ego eon era erg gear goer gone goner gore groan nag near nor oar ogre onager one orange ore organ rag rage ran rang range roan roe",
        "BRIGHT|big bight birth bit brig bright girt girth grit hit rib rig right trig",
        "POCKET|cep coke cop cope cot cote kept keto opt peck pet pock pocket poet poke pot toe top tope",
        "MARKET|are ark arm art ate ear eat era make maker mar mare mark market mat mate mater meat met meta rake ram rat rate ream take taker tame tamer tar tare tea teak team tear term tram trek",
        "SPRING|gin gins grin grins grip grips nip nips pig pigs pin ping pings pins prig prigs psi rig rigs ring rings rip rips sign sin sing sip sir snip spin sprig spring",
        "FLOWER|elf few flew floe flow flower for fore fowl fowler fro lore low lower ore owe owl ref reflow roe role row rowel woe wolf wore",
        "BRANCH|arc arch bah ban bar barn bra bran branch cab can car carb char crab nab ran ranch",
        "SQUARE|are ear ears era eras rue rues ruse sea sear square sue suer sure urea ureas use user",
        "CANDLE|ace aced acne ale and cad can candle cane caned clad clan clean dace dale dance deal dean decal den eland end lace laced lad lade laden lance lanced land lane lead lean led lend",
        "SILVER|evil evils ire isle lei leis lie lies lire live liver livers lives rev revs rile riles rise rive rives silver sire sliver veil veils vie vies vile viler vise",
        "MONKEY|ken keno key men money monk monkey omen one yen yoke yon",
        "BUTTON|bot bout bun bunt but butt button not nub nut out ton tot tout tub tun tut unto",
        "BASKET|abet abets ask ate bake bakes base bask basket baste bat bate bates bats beak beaks beast beat beats best bet beta betas bets east eat eats sake sat sate sea seat set skate stab stake steak tab tabs take takes task tea teak teaks teas",
        "HEARTS|are art arts ash aster ate ear ears earth earths east eat eats era hare hares hart harts has haste hat hate hater haters hates hats hear hears heart hearts heat heats her hers rash rat rate rates rats rest rhea rheas sat sate sea sear seat set share she shea shear star stare tar tare tares tars tea tear tears the trash tsar",
        "BRIDGE|bed beg berg bid bide bier big bird bred bride bridge brie brig die dig dire dirge dreg drib erg gibe gibed giber gird grid ire rebid red rib rid ride ridge rig",
        "WINTER|inert inter ire net new newt nit niter rein rent rite ten tern tie tier tin tire trine twin twine twiner weir wen went wet win wine winter wire wit wren writ write",
        "FOREST|eft efts foe foes for forest fort forte fortes forts foster fret frets fro frost oft ore ores refs rest roe roes rose rot rote rotes rots serf set soft softer sore sort store toe toes tore",
        "PLAYER|ale ape apery are aye ear earl early era lap lay layer lea lye lyre pal pale paler par pare parley pay payer pea peal pear pearl pearly per play player plea ply pray prey pry pyre rap ray real reap relay rely rep repay replay reply rye yap yea year yelp yep",
        "CHARGE|ace ache acre age arc arch are cage car care char charge crag each ear era erg gear grace hag hare hear her race rag rage reach rhea",
        "PIRATE|air ape apt are art ate ear eat era irate pair pare part pat pate pear peat per pert pet pie pier pirate pit pita prate rap rapt rat rate reap rip ripe rite tap tape taper tapir tar tare tarp tea tear tie tier tip tire trap trip tripe",
        "DREAMS|ads are arm armed arms dam dame dames dams dare dares dear dears derma dermas dram drams dream dreams ear ears era eras mad made mar mare mares mars maser mead meads rad rads ram rams read reads ream reams red reds sad same sea seam sear smear",
        "TOWERS|ore owe owes rest rose rot rote rotes rots row rows set sew sore sort sow sower stew store stow strew swore swot toe toes tore tow tower towers tows two twos west wet wets woe woes worse worst wort worts wrest wrote",
        "STONES|eons nest nests net nets nose noses not note notes one ones onset onsets sent set sets snot snots son sons steno stenos stone stones ten tens toe toes ton tone tones tons toss",
        "TANGLE|age agent aglet ale angel angle ant ante ate eat gal gale gate gel gent get glean glen gnat lag lane late lean leant leg lent let nag neat net tag tale tan tang tangle tea teal ten",
    };
    // The array is static and its views point at string literals, so the returned reference and
    // the views in it stay valid for the whole program, and a caller may keep them without copying
    // the text. Without static the reference would dangle as soon as the function returned.
    // Because the table is constexpr it is built at compile time, so other static initialisers can
    // call this function whatever order they run in.
    return entries;
}

}  // namespace lumetto
