// The built-in value, vector, math, text, array and map node types.
//
// Nearly all are pure data nodes whose code is one expression template; the array and map types that change their
// container are action nodes with a statement template. Templates call the graph runtime's table KG, Lua's math and
// string libraries and tonumber.

#include "script/graph/BuiltinNodes.h"

namespace KGraph {

void appendValueNodes(std::vector<NodeType>& list) {
    {
        NodeType& entry = addNodeType(list, "Literal", "Value", "Values", "-> Value:any", "A value typed in the node.", "", 0xff467828);
        entry.hidden = true;
    }
    addExpressionNode(list, "MakeBool", "Make Boolean", "Values", "Value:bool=false -> Result:bool", "{Value}", "A true or a false.", "literal constant", 0xff467828);
    addExpressionNode(list, "MakeInt", "Make Integer", "Values", "Value:int=0 -> Result:int", "{Value}", "A whole number.", "literal constant", 0xff467828);
    addExpressionNode(list, "MakeFloat", "Make Float", "Values", "Value:float=0 -> Result:float", "{Value}", "A number.", "literal constant", 0xff467828);
    addExpressionNode(list, "MakeString", "Make String", "Values", "Value:string -> Result:string", "{Value}", "A text.", "literal constant", 0xff467828);
    addMathNode(list, "MakeVec3", "Make Vector", "Vector", "X:float=0; Y:float=0; Z:float=0 -> Vector:vec3", "KG.vec3({X}, {Y}, {Z})", "A vector from its three numbers.", "xyz position");
    {
        NodeType& entry = addNodeType(list, "BreakVec3", "Break Vector", "Vector", "Vector:vec3 -> X:float; Y:float; Z:float", "The three numbers of a vector.", "xyz split", 0xff3c6e3c);
        entry.expressions["X"] = "({Vector}).x";
        entry.expressions["Y"] = "({Vector}).y";
        entry.expressions["Z"] = "({Vector}).z";
    }
    addMathNode(list, "MakeRotator", "Make Rotator", "Vector", "Pitch:float=0; Yaw:float=0; Roll:float=0 -> Rotator:rotator", "KG.vec3({Pitch}, {Yaw}, {Roll})", "A rotation in degrees: pitch (X), yaw (Y), roll (Z).", "rotation angles");
    {
        NodeType& entry = addNodeType(list, "BreakRotator", "Break Rotator", "Vector", "Rotator:rotator -> Pitch:float; Yaw:float; Roll:float", "The three angles of a rotation.", "rotation split", 0xff3c6e3c);
        entry.expressions["Pitch"] = "({Rotator}).x";
        entry.expressions["Yaw"] = "({Rotator}).y";
        entry.expressions["Roll"] = "({Rotator}).z";
    }
    addMathNode(list, "MakeColor", "Make Color", "Values", "R:float=1; G:float=1; B:float=1; A:float=1 -> Color:color", "KG.color({R}, {G}, {B}, {A})", "A colour from red, green, blue and alpha (0 to 1).", "rgba");
    {
        NodeType& entry = addNodeType(list, "BreakColor", "Break Color", "Values", "Color:color -> R:float; G:float; B:float; A:float", "Red, green, blue and alpha of a colour.", "rgba split", 0xff3c6e3c);
        entry.expressions["R"] = "({Color}).r";
        entry.expressions["G"] = "({Color}).g";
        entry.expressions["B"] = "({Color}).b";
        entry.expressions["A"] = "({Color}).a";
    }
    {
        NodeType& entry = addMathNode(list, "Add", "Add", "Math|Float", "A:float=0; B:float=0 -> Result:float", "({A} + {B})", "A + B", "+ plus sum");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Subtract", "Subtract", "Math|Float", "A:float=0; B:float=0 -> Result:float", "({A} - {B})", "A - B", "- minus");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Multiply", "Multiply", "Math|Float", "A:float=0; B:float=1 -> Result:float", "({A} * {B})", "A * B", "* times");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Divide", "Divide", "Math|Float", "A:float=0; B:float=1 -> Result:float", "KG.div({A}, {B})", "A / B (0 when B is 0)", "/ over");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Modulo", "Modulo", "Math|Float", "A:float=0; B:float=1 -> Result:float", "KG.mod({A}, {B})", "What is left of A after dividing by B (0 when B is 0)", "% remainder");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "IntAdd", "Add (Integer)", "Math|Integer", "A:int=0; B:int=0 -> Result:int", "({A} + {B})", "A + B", "+ plus sum");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "IntSubtract", "Subtract (Integer)", "Math|Integer", "A:int=0; B:int=0 -> Result:int", "({A} - {B})", "A - B", "- minus");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "IntMultiply", "Multiply (Integer)", "Math|Integer", "A:int=0; B:int=1 -> Result:int", "({A} * {B})", "A * B", "* times");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "IntDivide", "Divide (Integer)", "Math|Integer", "A:int=0; B:int=1 -> Result:int", "KG.idiv({A}, {B})", "A / B without the remainder (0 when B is 0)", "/ over");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "IntModulo", "Modulo (Integer)", "Math|Integer", "A:int=0; B:int=1 -> Result:int", "KG.mod({A}, {B})", "What is left of A after dividing by B", "% remainder");
        entry.operator_node = true;
    }
    addMathNode(list, "Increment", "Increment", "Math|Integer", "Value:int=0 -> Result:int", "({Value} + 1)", "Value + 1", "++ plus one");
    addMathNode(list, "Decrement", "Decrement", "Math|Integer", "Value:int=0 -> Result:int", "({Value} - 1)", "Value - 1", "-- minus one");
    addMathNode(list, "Negate", "Negate", "Math|Float", "Value:float=0 -> Result:float", "(-({Value}))", "-Value", "minus opposite");
    addMathNode(list, "Abs", "Absolute", "Math|Float", "Value:float=0 -> Result:float", "math.abs({Value})", "The value without its sign.", "abs");
    addMathNode(list, "Sign", "Sign", "Math|Float", "Value:float=0 -> Result:float", "KG.sign({Value})", "-1, 0 or 1.", "");
    addMathNode(list, "Min", "Min", "Math|Float", "A:float=0; B:float=0 -> Result:float", "math.min({A}, {B})", "The smaller of the two.", "smallest lowest");
    addMathNode(list, "Max", "Max", "Math|Float", "A:float=0; B:float=0 -> Result:float", "math.max({A}, {B})", "The larger of the two.", "largest highest");
    addMathNode(list, "Clamp", "Clamp", "Math|Float", "Value:float=0; Min:float=0; Max:float=1 -> Result:float", "KG.clamp({Value}, {Min}, {Max})", "The value kept between Min and Max.", "limit range");
    addMathNode(list, "Lerp", "Lerp", "Math|Float", "A:float=0; B:float=1; Alpha:float=0.5 -> Result:float", "KG.lerp({A}, {B}, {Alpha})", "From A (Alpha 0) to B (Alpha 1).", "blend mix interpolate");
    addMathNode(list, "MapRange", "Map Range", "Math|Float", "Value:float=0; In A:float=0; In B:float=1; Out A:float=0; Out B:float=1 -> Result:float", "KG.map_range({Value}, {In A}, {In B}, {Out A}, {Out B})", "Where a value between In A and In B falls between Out A and Out B.", "remap scale");
    addMathNode(list, "InterpTo", "Interp To", "Math|Float", "Current:float=0; Target:float=0; Delta Seconds:float=0; Speed:float=1 -> Result:float", "KG.interp_to({Current}, {Target}, {Delta Seconds}, {Speed})", "Moves Current towards Target, quickly at first and gently at the end.", "smooth ease finterpto");
    addMathNode(list, "Floor", "Floor", "Math|Float", "Value:float=0 -> Result:int", "math.floor({Value})", "The whole number below.", "round down");
    addMathNode(list, "Ceil", "Ceil", "Math|Float", "Value:float=0 -> Result:int", "math.ceil({Value})", "The whole number above.", "round up");
    addMathNode(list, "Round", "Round", "Math|Float", "Value:float=0 -> Result:int", "KG.round({Value})", "The nearest whole number.", "nearest");
    addMathNode(list, "Truncate", "Truncate", "Math|Float", "Value:float=0 -> Result:int", "KG.int({Value})", "The number without what follows the point.", "to int integer");
    addMathNode(list, "ToFloat", "To Float", "Math|Float", "Value:int=0 -> Result:float", "(({Value}) + 0.0)", "A whole number as a number.", "convert int");
    addMathNode(list, "Sqrt", "Square Root", "Math|Float", "Value:float=0 -> Result:float", "math.sqrt(math.max({Value}, 0.0))", "The square root (0 for a negative number).", "sqrt");
    addMathNode(list, "Power", "Power", "Math|Float", "Base:float=0; Exponent:float=2 -> Result:float", "(({Base}) ^ ({Exponent}))", "Base to the power of Exponent.", "pow ^ exponent");
    addMathNode(list, "Sin", "Sin (degrees)", "Math|Trigonometry", "Degrees:float=0 -> Result:float", "math.sin(math.rad({Degrees}))", "The sine of an angle in degrees.", "");
    addMathNode(list, "Cos", "Cos (degrees)", "Math|Trigonometry", "Degrees:float=0 -> Result:float", "math.cos(math.rad({Degrees}))", "The cosine of an angle in degrees.", "");
    addMathNode(list, "Tan", "Tan (degrees)", "Math|Trigonometry", "Degrees:float=0 -> Result:float", "math.tan(math.rad({Degrees}))", "The tangent of an angle in degrees.", "");
    addMathNode(list, "SinRad", "Sin (radians)", "Math|Trigonometry", "Radians:float=0 -> Result:float", "math.sin({Radians})", "The sine of an angle in radians.", "");
    addMathNode(list, "CosRad", "Cos (radians)", "Math|Trigonometry", "Radians:float=0 -> Result:float", "math.cos({Radians})", "The cosine of an angle in radians.", "");
    addMathNode(list, "Asin", "Asin (degrees)", "Math|Trigonometry", "Value:float=0 -> Degrees:float", "math.deg(math.asin(KG.clamp({Value}, -1.0, 1.0)))", "The angle whose sine is the value.", "");
    addMathNode(list, "Acos", "Acos (degrees)", "Math|Trigonometry", "Value:float=0 -> Degrees:float", "math.deg(math.acos(KG.clamp({Value}, -1.0, 1.0)))", "The angle whose cosine is the value.", "");
    addMathNode(list, "Atan2", "Atan2 (degrees)", "Math|Trigonometry", "Y:float=0; X:float=1 -> Degrees:float", "math.deg(math.atan({Y}, {X}))", "The angle of the direction (X, Y).", "");
    addMathNode(list, "Pi", "Pi", "Math|Trigonometry", "-> Pi:float", "math.pi", "3.14159...", "");
    addMathNode(list, "Radians", "Degrees to Radians", "Math|Trigonometry", "Degrees:float=0 -> Radians:float", "math.rad({Degrees})", "An angle in radians.", "");
    addMathNode(list, "Degrees", "Radians to Degrees", "Math|Trigonometry", "Radians:float=0 -> Degrees:float", "math.deg({Radians})", "An angle in degrees.", "");
    addMathNode(list, "RandomFloat", "Random Float", "Math|Random", "-> Result:float", "math.random()", "A number from 0 up to (not including) 1.", "rand");
    addMathNode(list, "RandomFloatInRange", "Random Float in Range", "Math|Random", "Min:float=0; Max:float=1 -> Result:float", "KG.random({Min}, {Max})", "A number between Min and Max.", "rand");
    addMathNode(list, "RandomIntInRange", "Random Integer in Range", "Math|Random", "Min:int=0; Max:int=10 -> Result:int", "KG.random_int({Min}, {Max})", "A whole number from Min to Max (both included).", "rand dice");
    addMathNode(list, "RandomBool", "Random Boolean", "Math|Random", "-> Result:bool", "(math.random() < 0.5)", "True or false, by chance.", "rand coin");
    addMathNode(list, "RandomBoolWeight", "Random Boolean with Weight", "Math|Random", "Weight:float=0.5 -> Result:bool", "(math.random() < ({Weight}))", "True with this chance (0 never, 1 always).", "rand chance probability");
    {
        NodeType& entry = addMathNode(list, "Equal", "Equal", "Math|Compare", "A:any; B:any -> Result:bool", "KG.eq({A}, {B})", "A == B (actors, vectors and colours by what they are)", "== same is");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "NotEqual", "Not Equal", "Math|Compare", "A:any; B:any -> Result:bool", "(not KG.eq({A}, {B}))", "A != B", "!= different");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Less", "Less", "Math|Compare", "A:float=0; B:float=0 -> Result:bool", "({A} < {B})", "A < B", "< smaller");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "LessEqual", "Less or Equal", "Math|Compare", "A:float=0; B:float=0 -> Result:bool", "({A} <= {B})", "A <= B", "<=");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Greater", "Greater", "Math|Compare", "A:float=0; B:float=0 -> Result:bool", "({A} > {B})", "A > B", "> larger bigger");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "GreaterEqual", "Greater or Equal", "Math|Compare", "A:float=0; B:float=0 -> Result:bool", "({A} >= {B})", "A >= B", ">=");
        entry.operator_node = true;
    }
    addMathNode(list, "NearlyEqual", "Nearly Equal", "Math|Compare", "A:float=0; B:float=0; Tolerance:float=0.0001 -> Result:bool", "(math.abs(({A}) - ({B})) <= ({Tolerance}))", "Are the two numbers within the tolerance of each other?", "about close");
    addMathNode(list, "InRange", "In Range", "Math|Compare", "Value:float=0; Min:float=0; Max:float=1 -> Result:bool", "KG.in_range({Value}, {Min}, {Max})", "Is the value between Min and Max (both included)?", "between");
    {
        NodeType& entry = addMathNode(list, "And", "AND", "Math|Boolean", "A:bool=false; B:bool=false -> Result:bool", "({A} and {B})", "True when both are true.", "&& both");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Or", "OR", "Math|Boolean", "A:bool=false; B:bool=false -> Result:bool", "({A} or {B})", "True when one of them is true.", "|| either");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Not", "NOT", "Math|Boolean", "A:bool=false -> Result:bool", "(not {A})", "True when A is false.", "! opposite invert");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "Xor", "XOR", "Math|Boolean", "A:bool=false; B:bool=false -> Result:bool", "(({A}) ~= ({B}))", "True when exactly one of them is true.", "either different");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "VecAdd", "Add (Vector)", "Vector", "A:vec3; B:vec3 -> Result:vec3", "({A} + {B})", "A + B", "+ plus");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "VecSubtract", "Subtract (Vector)", "Vector", "A:vec3; B:vec3 -> Result:vec3", "({A} - {B})", "A - B", "- minus");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "VecScale", "Scale (Vector * Float)", "Vector", "A:vec3; B:float=1 -> Result:vec3", "({A} * {B})", "Every number of the vector times B", "* times multiply");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "VecMultiply", "Multiply (Vector * Vector)", "Vector", "A:vec3; B:vec3=[1,1,1] -> Result:vec3", "({A} * {B})", "X times X, Y times Y, Z times Z", "* times");
        entry.operator_node = true;
    }
    {
        NodeType& entry = addMathNode(list, "VecDivide", "Divide (Vector / Float)", "Vector", "A:vec3; B:float=1 -> Result:vec3", "({A} / {B})", "Every number of the vector divided by B", "/ over");
        entry.operator_node = true;
    }
    addMathNode(list, "VecNegate", "Negate (Vector)", "Vector", "A:vec3 -> Result:vec3", "(-({A}))", "The vector the other way.", "opposite minus");
    addMathNode(list, "VecDot", "Dot Product", "Vector", "A:vec3; B:vec3 -> Result:float", "KG.dot({A}, {B})", "How much the two vectors point the same way.", "");
    addMathNode(list, "VecCross", "Cross Product", "Vector", "A:vec3; B:vec3 -> Result:vec3", "KG.cross({A}, {B})", "The vector at right angles to both.", "");
    addMathNode(list, "VecLength", "Vector Length", "Vector", "A:vec3 -> Length:float", "KG.length({A})", "How long the vector is.", "size magnitude");
    addMathNode(list, "VecNormalize", "Normalize", "Vector", "A:vec3 -> Result:vec3", "KG.normalize({A})", "The same direction, one metre long.", "unit direction");
    addMathNode(list, "VecDistance", "Distance (Vector)", "Vector", "A:vec3; B:vec3 -> Distance:float", "KG.length(({A}) - ({B}))", "How far the two points are from each other.", "between");
    addMathNode(list, "VecLerp", "Lerp (Vector)", "Vector", "A:vec3; B:vec3; Alpha:float=0.5 -> Result:vec3", "KG.vlerp({A}, {B}, {Alpha})", "From A (Alpha 0) to B (Alpha 1).", "blend mix interpolate");
    addMathNode(list, "DirectionTo", "Direction To", "Vector", "From:vec3; To:vec3 -> Direction:vec3", "KG.normalize(({To}) - ({From}))", "The direction from one point to another, one metre long.", "look at unit");
    addMathNode(list, "VecInterpTo", "Interp To (Vector)", "Vector", "Current:vec3; Target:vec3; Delta Seconds:float=0; Speed:float=1 -> Result:vec3", "KG.vinterp_to({Current}, {Target}, {Delta Seconds}, {Speed})", "Moves Current towards Target, quickly at first and gently at the end.", "smooth ease vinterpto");
    addMathNode(list, "RotationToDirection", "Rotation to Direction", "Vector", "Rotation:rotator -> Forward:vec3", "KG.forward({Rotation})", "The way an actor with this rotation faces.", "forward vector");
    addTextNode(list, "Append", "Append", "String", "A:string; B:string -> Result:string", "(({A}) .. ({B}))", "The two texts, one after the other.", "concat join + add");
    addTextNode(list, "ToString", "To String", "String", "Value:any -> Result:string", "KG.str({Value})", "Anything as text.", "convert text");
    addTextNode(list, "Format", "Format Text", "String", "Format:string=\"{0} / {1}\"; A:any?; B:any?; C:any?; D:any? -> Result:string", "KG.format({Format}, {A}, {B}, {C}, {D})", "The text with {0}, {1}, {2}, {3} replaced by A, B, C, D.", "printf template");
    addTextNode(list, "StringLength", "Length (String)", "String", "Text:string -> Length:int", "KG.slen({Text})", "How many characters the text has.", "len size");
    addTextNode(list, "StringContains", "Contains (String)", "String", "Text:string; Search:string -> Result:bool", "(string.find({Text}, {Search}, 1, true) ~= nil)", "Is the second text inside the first?", "find has");
    addTextNode(list, "StringFind", "Find (String)", "String", "Text:string; Search:string -> Index:int", "KG.sfind({Text}, {Search})", "Where the second text starts in the first (0 is the first character), or -1.", "index of");
    addTextNode(list, "Substring", "Substring", "String", "Text:string; Start:int=0; Length:int=1 -> Result:string", "KG.sub({Text}, {Start}, {Length})", "Length characters of the text from Start (0 is the first).", "mid part slice");
    addTextNode(list, "ToUpper", "To Upper", "String", "Text:string -> Result:string", "string.upper({Text})", "The text in capitals.", "uppercase");
    addTextNode(list, "ToLower", "To Lower", "String", "Text:string -> Result:string", "string.lower({Text})", "The text in small letters.", "lowercase");
    addTextNode(list, "Replace", "Replace (String)", "String", "Text:string; From:string; To:string -> Result:string", "KG.replace({Text}, {From}, {To})", "Every From in the text becomes To.", "substitute");
    addTextNode(list, "Trim", "Trim", "String", "Text:string -> Result:string", "KG.trim({Text})", "The text without the spaces at its ends.", "strip whitespace");
    addTextNode(list, "Split", "Split (String)", "String", "Text:string; Separator:string=\",\" -> Parts:array<string>", "KG.split({Text}, {Separator})", "The parts of the text between the separators.", "parse explode");
    addTextNode(list, "Join", "Join (String Array)", "String", "Parts:array<any>!; Separator:string=\", \" -> Result:string", "KG.join({Parts}, {Separator})", "The elements of an array as one text.", "implode concat");
    addTextNode(list, "IsEmpty", "Is Empty (String)", "String", "Text:string -> Result:bool", "(({Text}) == \"\")", "Has the text no characters?", "blank");
    addTextNode(list, "StringToInt", "String to Integer", "String", "Text:string -> Result:int", "KG.int(tonumber({Text}) or 0)", "The whole number written in the text (0 when it is not a number).", "parse convert");
    addTextNode(list, "StringToFloat", "String to Float", "String", "Text:string -> Result:float", "((tonumber({Text}) or 0) + 0.0)", "The number written in the text (0 when it is not a number).", "parse convert");
    addNodeType(list, "MakeArray", "Make Array", "Array", "-> Array:array<any>", "An array of the values on its pins.", "list new", 0xff826e28);
    addExpressionNode(list, "ArrayLength", "Length (Array)", "Array", "Array:array<any>! -> Length:int", "KG.len({Array})", "How many elements the array has.", "count size num", 0xff826e28);
    addExpressionNode(list, "ArrayLastIndex", "Last Index", "Array", "Array:array<any>! -> Index:int", "(KG.len({Array}) - 1)", "The index of the last element (-1 for an empty array).", "end", 0xff826e28);
    addExpressionNode(list, "ArrayGet", "Get (Array)", "Array", "Array:array<any>!; Index:int=0 -> Element:any", "KG.at({Array}, {Index})", "The element at an index (0 is the first).", "item at element", 0xff826e28);
    addExpressionNode(list, "ArrayContains", "Contains (Array)", "Array", "Array:array<any>!; Element:any -> Result:bool", "(KG.find({Array}, {Element}) >= 0)", "Is the element in the array?", "has find", 0xff826e28);
    addExpressionNode(list, "ArrayFind", "Find (Array)", "Array", "Array:array<any>!; Element:any -> Index:int", "KG.find({Array}, {Element})", "The index of the element, or -1.", "index of", 0xff826e28);
    addExpressionNode(list, "ArrayIsEmpty", "Is Empty (Array)", "Array", "Array:array<any>! -> Result:bool", "(KG.len({Array}) == 0)", "Has the array no elements?", "blank none", 0xff826e28);
    {
        NodeType& entry = addNodeType(list, "ArrayRandom", "Random Element", "Array", "Array:array<any>! -> Element:any; Index:int", "An element of the array, by chance.", "pick any", 0xff826e28);
        entry.statement = "{>Element}, {>Index} = KG.random_item({Array})";
    }
    addActionNode(list, "ArrayAdd", "Add (Array)", "Array", "Array:array<any>!; Element:any -> Index:int", "{>Index} = KG.add({Array}, {Element})", "Puts an element at the end of the array.", "push append insert", 0xff826e28);
    addActionNode(list, "ArrayAddUnique", "Add Unique (Array)", "Array", "Array:array<any>!; Element:any -> Index:int", "{>Index} = KG.add_unique({Array}, {Element})", "Adds the element unless the array already has it. Index is where it is.", "push set", 0xff826e28);
    addActionNode(list, "ArrayInsert", "Insert (Array)", "Array", "Array:array<any>!; Index:int=0; Element:any", "KG.insert({Array}, {Index}, {Element})", "Puts an element at an index; the ones after it move up.", "add at", 0xff826e28);
    addActionNode(list, "ArraySet", "Set Element (Array)", "Array", "Array:array<any>!; Index:int=0; Element:any", "KG.set({Array}, {Index}, {Element})", "Changes the element at an index.", "replace assign", 0xff826e28);
    addActionNode(list, "ArrayRemoveIndex", "Remove Index (Array)", "Array", "Array:array<any>!; Index:int=0", "KG.remove_at({Array}, {Index})", "Takes the element at an index out; the ones after it move down.", "delete erase", 0xff826e28);
    addActionNode(list, "ArrayRemoveItem", "Remove Element (Array)", "Array", "Array:array<any>!; Element:any -> Removed:bool", "{>Removed} = KG.remove_item({Array}, {Element})", "Takes an element out of the array.", "delete erase", 0xff826e28);
    addActionNode(list, "ArrayClear", "Clear (Array)", "Array", "Array:array<any>!", "KG.clear({Array})", "Empties the array.", "empty reset", 0xff826e28);
    addActionNode(list, "ArrayShuffle", "Shuffle (Array)", "Array", "Array:array<any>!", "KG.shuffle({Array})", "Puts the elements in a random order.", "random mix", 0xff826e28);
    addActionNode(list, "ArrayAppend", "Append Array", "Array", "Array:array<any>!; Other:array<any>!", "KG.append({Array}, {Other})", "Adds every element of the other array.", "concat join merge", 0xff826e28);
    addActionNode(list, "ArrayReverse", "Reverse (Array)", "Array", "Array:array<any>!", "KG.reverse({Array})", "Turns the order of the elements around.", "flip", 0xff826e28);
    addExpressionNode(list, "MakeMap", "Make Map", "Map", "-> Map:map<string,any>", "{}", "A new, empty map.", "dictionary new table", 0xff826e28);
    addActionNode(list, "MapSet", "Add (Map)", "Map", "Map:map<string,any>!; Key:any; Value:any", "KG.mset({Map}, {Key}, {Value})", "Puts a value under a key (replacing what was there).", "set insert put", 0xff826e28);
    {
        NodeType& entry = addNodeType(list, "MapFind", "Find (Map)", "Map", "Map:map<string,any>!; Key:any -> Value:any; Found:bool", "The value under a key, and whether the map has that key.", "get lookup", 0xff826e28);
        entry.expressions["Value"] = "KG.mget({Map}, {Key})";
        entry.expressions["Found"] = "(KG.mget({Map}, {Key}) ~= nil)";
    }
    addExpressionNode(list, "MapContains", "Contains (Map)", "Map", "Map:map<string,any>!; Key:any -> Result:bool", "(KG.mget({Map}, {Key}) ~= nil)", "Has the map this key?", "has key", 0xff826e28);
    addActionNode(list, "MapRemove", "Remove (Map)", "Map", "Map:map<string,any>!; Key:any -> Removed:bool", "{>Removed} = KG.mremove({Map}, {Key})", "Takes a key and its value out of the map.", "delete erase", 0xff826e28);
    addExpressionNode(list, "MapKeys", "Keys (Map)", "Map", "Map:map<string,any>! -> Keys:array<any>", "KG.keys({Map})", "The keys of the map, in order.", "names", 0xff826e28);
    addExpressionNode(list, "MapValues", "Values (Map)", "Map", "Map:map<string,any>! -> Values:array<any>", "KG.values({Map})", "The values of the map, in the order of their keys.", "", 0xff826e28);
    addExpressionNode(list, "MapLength", "Length (Map)", "Map", "Map:map<string,any>! -> Length:int", "KG.mlen({Map})", "How many keys the map has.", "count size num", 0xff826e28);
    addActionNode(list, "MapClear", "Clear (Map)", "Map", "Map:map<string,any>!", "KG.clear({Map})", "Empties the map.", "empty reset", 0xff826e28);
}

} // namespace KGraph
